import { Shell } from "./Shell";
import { ServicesContext, type Services } from "./services";

export function App({ services }: { services: Services }) {
  return (
    <ServicesContext.Provider value={services}>
      <Shell />
    </ServicesContext.Provider>
  );
}
