// The typed command client: every call goes through one wrapper that converts failures.

import { toAppError } from "./appError";
import {
  BYTE_REPLY_COMMANDS,
  type ArgCommand,
  type ArgsOf,
  type ResultOf,
  type UploadCommand,
  type UploadCommands,
} from "./commandTypes";
import type { Transport } from "./transport";

type NoArgs = Record<string, never>;
type ArgList<K extends ArgCommand> = ArgsOf<K> extends NoArgs ? [] : [args: ArgsOf<K>];

/** Binary replies come as a byte buffer or as an array of numbers; both become a byte array. */
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new TypeError("binary reply expected");
}

export class CommandClient {
  constructor(private readonly transport: Transport) {}

  async call<K extends ArgCommand>(name: K, ...args: ArgList<K>): Promise<ResultOf<K>> {
    try {
      const result = await this.transport.call(name, args[0] ?? {});
      return (BYTE_REPLY_COMMANDS.has(name) ? toBytes(result) : result) as ResultOf<K>;
    } catch (failure) {
      throw toAppError(failure);
    }
  }

  async upload<K extends UploadCommand>(
    name: K,
    body: Uint8Array,
    headers: UploadCommands[K][0],
  ): Promise<UploadCommands[K][1]> {
    try {
      return (await this.transport.upload(name, body, headers)) as UploadCommands[K][1];
    } catch (failure) {
      throw toAppError(failure);
    }
  }
}
