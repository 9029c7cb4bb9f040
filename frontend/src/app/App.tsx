// The composition root: the services given to every screen, and the page layout.
import { ServicesContext, type Services } from "../shell/services";
import { Layout } from "./Layout";

export function App({ services }: { services: Services }) {
  return (
    <ServicesContext.Provider value={services}>
      <Layout />
    </ServicesContext.Provider>
  );
}
