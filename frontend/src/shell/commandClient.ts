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
import { encodeArgs, type EncodableArgs } from "./encodedArgs";
import type { ListHead, Transport } from "./transport";

type NoArgs = Record<string, never>;
type ArgList<K extends ArgCommand> = ArgsOf<K> extends NoArgs ? [] : [args: ArgsOf<K>];
type ListCommand = { [K in ArgCommand]: ResultOf<K> extends readonly unknown[] ? K : never }[ArgCommand];

/** Binary replies come as a byte buffer or as an array of numbers; both become a byte array. */
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new TypeError("binary reply expected");
}

export class CommandClient {
  constructor(private readonly transport: Transport) {}

  call<K extends ArgCommand>(name: K, ...args: ArgList<K>): Promise<ResultOf<K>> {
    return this.reply(name, () => this.transport.call(name, args[0] ?? {}));
  }

  /**
   * Like `call`, for a command answering a list: `head` takes the list's first elements while the
   * rest is still arriving, when the transport reads replies as they arrive and more is to come.
   */
  callList<K extends ListCommand>(name: K, args: ArgsOf<K>, head: ListHead<ResultOf<K>[number]>): Promise<ResultOf<K>> {
    return this.reply(name, () => this.transport.call(name, args, head as ListHead));
  }

  /** Like `call`, for arguments that carry large texts already escaped (an `EscapedText`). */
  callEscaped<K extends ArgCommand>(name: K, args: EncodableArgs<ArgsOf<K>>): Promise<ResultOf<K>> {
    return this.reply(name, () => this.transport.send(name, encodeArgs(args)));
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

  private async reply<K extends ArgCommand>(name: K, send: () => Promise<unknown>): Promise<ResultOf<K>> {
    try {
      const result = await send();
      return (BYTE_REPLY_COMMANDS.has(name) ? toBytes(result) : result) as ResultOf<K>;
    } catch (failure) {
      throw toAppError(failure);
    }
  }
}
