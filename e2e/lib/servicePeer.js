// The feedback and release peer of the walks (the build's `tavella-service-peer`): the maker's
// feedback service and release server over HTTPS with a test CA, update manifests signed with the
// test key, an opener that records what the core hands it, and a private keyring session.
import { startLinePeer } from "./peer.js";

export async function startServicePeer() {
  const { ready, send, close } = await startLinePeer("tavella-service-peer");
  return {
    /** The SHA-256 of the genuine installer. */
    installerSha256: ready.installerSha256,
    /** What `openApp({ testServer })` needs to run the core against this peer. */
    testServer: { args: ready.args, env: { DBUS_SESSION_BUS_ADDRESS: ready.dbus } },
    /** The environment that gives `tavella --serve` the peer's keyring. */
    env: { DBUS_SESSION_BUS_ADDRESS: ready.dbus },
    feedback: (state) => send(`feedback ${state}`),
    /** The feed offers `version`, with `minimum` as the lowest supported version when given. */
    publish: (version, minimum = "") => send(`publish ${version} ${minimum}`.trim()),
    tamper: () => send("tamper"),
    /** The paths the opener was handed so far. */
    opened: async () => JSON.parse(await send("opened")),
    /** The feedback bodies received so far, parsed. */
    received: async () => JSON.parse(await send("received")).map((body) => JSON.parse(body)),
    close,
  };
}
