// Argument objects encoded as a JSON body ahead of the call. A large text argument can be given
// already escaped, as parts (strings or Blobs) that the body refers to instead of copying, so
// sending it costs the main thread nothing in proportion to its length.

/** A text given as parts whose concatenation is its content inside a JSON string (no quotes). */
export class EscapedText {
  constructor(readonly parts: readonly BlobPart[]) {}
}

/** The arguments `A`, where any text may come as an `EscapedText`. */
export type EncodableArgs<A> = { [K in keyof A]: A[K] extends string ? A[K] | EscapedText : A[K] };

/** The JSON body of an argument object, equal to `JSON.stringify` of it with the texts in place. */
export function encodeArgs(args: object): Blob {
  const parts: BlobPart[] = [];
  // Adjacent texts go in joined: a Blob costs the main thread for each part it is given.
  const add = (part: BlobPart) => {
    const end = parts.length - 1;
    if (typeof part === "string" && typeof parts[end] === "string") parts[end] += part;
    else parts.push(part);
  };
  for (const [key, value] of Object.entries(args)) {
    const json = value instanceof EscapedText ? null : JSON.stringify(value);
    if (json === undefined) continue;
    add(`${parts.length === 0 ? "{" : ","}${JSON.stringify(key)}:`);
    if (json !== null) add(json);
    else for (const part of ['"', ...(value as EscapedText).parts, '"']) add(part);
  }
  add(parts.length === 0 ? "{}" : "}");
  return new Blob(parts, { type: "application/json" });
}
