// The page's connection to the core, opened before the rest of the front end is evaluated, and
// the library lists asked for at once: the core answers while React and the screens load.
// Importing this module does both; only the page's entry imports it, first.

import { CommandClient } from "./commandClient";
import { connect } from "./connection";
import { PreviewBackend } from "./previewBackend";
import { askLibraryLists } from "./startLists";

const connection = connect(window, import.meta.env.DEV ? () => new PreviewBackend() : null);

export const isDesktop = connection.isDesktop;
export const realCore = connection.realCore;
export const client = new CommandClient(connection.transport);
export const lists = askLibraryLists(client);
