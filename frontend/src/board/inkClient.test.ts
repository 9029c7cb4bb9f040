import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { StrokeItem } from "../doc/types";
import { InkClient } from "./inkClient";
import type { InkJob } from "./inkJob";

/** A worker that records what it is sent; the test answers in its place. */
class FakeWorker {
  sent: InkJob[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  postMessage(message: InkJob) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
}

const stroke = (id: string, x: number): StrokeItem => ({ id, tool: "pen", color: "#000000", width: 3.2, layer: "base", bbox: [x, 0, x + 1, 1], points: [x, 0, 0.5, x + 1, 1, 0.5] });

describe("pictures drawn by the ink worker", () => {
  const saved = globalThis.OffscreenCanvas;
  beforeEach(() => {
    globalThis.OffscreenCanvas = class {
      convertToBlob() {}
    } as unknown as typeof OffscreenCanvas;
  });
  afterEach(() => {
    globalThis.OffscreenCanvas = saved;
  });

  it("answers each picture with the bytes of its own job, the strokes sent packed", async () => {
    const worker = new FakeWorker();
    const client = new InkClient(worker as unknown as Worker);
    const first = client.picture({ width: 240, height: 140 }, [2, 10, 20], [stroke("a", 0), stroke("b", 5)]);
    const second = client.picture({ width: 300, height: 140 }, [2, 0, 0], [stroke("c", 9)]);
    const [one, two] = worker.sent;
    expect(one).toMatchObject({ picture: true, width: 240, height: 140, transform: [2, 10, 20], shapes: [] });
    expect(Array.from(one.points)).toEqual([0, 0, 0.5, 1, 1, 0.5, 5, 0, 0.5, 6, 1, 0.5]);
    worker.answer({ job: two.job, png: new Uint8Array([2]).buffer });
    worker.answer({ job: one.job, png: new Uint8Array([1]).buffer });
    expect(Array.from(await first)).toEqual([1]);
    expect(Array.from(await second)).toEqual([2]);
  });

  it("fails a waiting picture when the worker cannot draw, so the page draws it itself", async () => {
    const worker = new FakeWorker();
    const client = new InkClient(worker as unknown as Worker);
    const waiting = client.picture({ width: 240, height: 140 }, [1, 0, 0], [stroke("a", 0)]);
    worker.answer({ failed: worker.sent[0].job });
    await expect(waiting).rejects.toThrow();
    expect(worker.terminated).toBe(true);
    expect(client.usable).toBe(false);
  });
});

describe("outlines made by the ink worker", () => {
  it("splits each answer into the outlines of its own job's strokes, in order", async () => {
    const worker = new FakeWorker();
    const client = new InkClient(worker as unknown as Worker);
    const first = client.outlines([stroke("a", 0), stroke("b", 5), stroke("c", 9)]);
    const second = client.outlines([stroke("d", 2)]);
    const [one, two] = worker.sent;
    expect(one).toMatchObject({ outlines: true });
    expect(Array.from(one.keys)).toHaveLength(3);
    worker.answer({ job: two.job, flat: new Float32Array([7, 7]), ends: new Uint32Array([2]) });
    worker.answer({ job: one.job, flat: new Float32Array([1, 1, 2, 2, 2, 2, 3, 3]), ends: new Uint32Array([2, 6, 8]) });
    expect((await first).map((o) => Array.from(o))).toEqual([[1, 1], [2, 2, 2, 2], [3, 3]]);
    expect((await second).map((o) => Array.from(o))).toEqual([[7, 7]]);
  });

  it("fails waiting outlines when the worker cannot draw", async () => {
    const worker = new FakeWorker();
    const client = new InkClient(worker as unknown as Worker);
    const waiting = client.outlines([stroke("a", 0)]);
    worker.answer({ failed: worker.sent[0].job });
    await expect(waiting).rejects.toThrow();
  });
});
