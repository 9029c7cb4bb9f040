// How many rows a long lesson list shows at a time.

/** A page about fills the screen: every card more built before the first paint delays it. */
export const PAGE_SIZE = 24;
