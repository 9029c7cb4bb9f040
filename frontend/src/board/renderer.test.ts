import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { StrokeItem } from "../doc/types";
import type { InkClient, InkListener } from "./inkClient";
import { CanvasRenderer } from "./renderer";
import { emptyWet, type Scene } from "./scene";
import { offscreenCanvases, Recorder } from "./testCanvas";

/** A context whose dots take real time, so that a large board takes several slices. */
class Slow extends Recorder {
  arc(x: number) {
    super.arc(x);
    for (const until = performance.now() + 0.05; performance.now() < until; );
  }
}

const sheets = offscreenCanvases(() => new Slow());

const dot = (i: number): StrokeItem => ({ id: `st_${i}`, tool: "pen", color: "#000", width: 2, layer: "base", bbox: [i, 100, i, 100], points: [i % 1200, 100, 0.5] });

function setup(strokes: number, ink: InkClient | null = null) {
  const board = { ...createDocument("les_1", "T", "white", 0).pages[0], strokes: Array.from({ length: strokes }, (_, i) => dot(i)) };
  const input = { active: false };
  const scene = (): Scene => ({
    board,
    paged: true,
    camera: { zoom: 0.5, panX: 0, panY: 0, width: 800, height: 600, dpr: 1 },
    deskColor: "#eee",
    locale: "vi",
    wet: emptyWet(),
    selectionBox: null,
    inputActive: input.active,
    now: 0,
  });
  const frames: (() => void)[] = [];
  const tasks: (() => void)[] = [];
  const renderer = new CanvasRenderer(scene, { requestFrame: (cb) => frames.push(cb), requestTask: (cb) => tasks.push(cb), ink: () => ink });
  const canvas = () => {
    const g = new Recorder();
    return { width: 0, height: 0, getContext: () => g, g } as unknown as HTMLCanvasElement & { g: Recorder };
  };
  const dry = canvas();
  renderer.attach(dry, canvas());
  const run = (queue: (() => void)[]) => queue.splice(0).forEach((cb) => cb());
  return { renderer, input, frames, tasks, dry: dry.g, run };
}

describe("CanvasRenderer", () => {
  it("keeps one frame requested when frames are also painted on demand", () => {
    const { renderer, input, frames } = setup(2000);
    input.active = true;
    expect(frames).toHaveLength(1);
    for (let i = 0; i < 3; i++) expect(renderer.frame()).toBe(false);
    expect(frames).toHaveLength(1);
  });

  it("builds a large board in tasks between frames, and only in short frame slices while a pointer is down", () => {
    const { renderer, input, frames, tasks, dry, run } = setup(1000);
    run(frames);
    expect(renderer.settled).toBe(false);
    expect(tasks).toHaveLength(1);
    expect(frames).toHaveLength(0);

    input.active = true;
    run(tasks);
    expect(tasks).toHaveLength(0);
    expect(frames).toHaveLength(1);
    const drawn = sheets[sheets.length - 1].fills.length;
    run(frames);
    expect(sheets[sheets.length - 1].fills.length).toBeGreaterThan(drawn);
    expect(frames).toHaveLength(1);
    expect(tasks).toHaveLength(0);

    input.active = false;
    run(frames);
    while (tasks.length > 0) run(tasks);
    run(frames);
    expect(renderer.settled).toBe(true);
    expect(sheets[sheets.length - 1].fills).toHaveLength(1000);
    expect(dry.images).toBeGreaterThan(0);
    expect(frames).toHaveLength(0);
  });

  it("waits for the ink worker without spinning, laying each piece in a task before a frame shows it", () => {
    const jobs: InkListener[] = [];
    const ink = { build: (...args: unknown[]) => jobs.push(args[4] as InkListener), stop() {} } as unknown as InkClient;
    const { renderer, input, frames, tasks, dry, run } = setup(1000, ink);
    input.active = true;
    run(frames);
    expect(jobs).toHaveLength(1);
    expect([frames.length, tasks.length]).toEqual([0, 0]);
    const piece = (drawn: number) => jobs[0].piece({ job: 1, drawn, bitmap: { close() {} } as ImageBitmap });
    const sheet = sheets[sheets.length - 1];

    piece(600);
    expect([frames.length, tasks.length]).toEqual([0, 1]);
    run(tasks);
    expect(sheet.images).toBe(1);
    expect(frames).toHaveLength(1);
    const shown = dry.images;
    run(frames);
    expect(dry.images).toBe(shown + 1);
    expect(renderer.settled).toBe(false);

    piece(1000);
    run(tasks);
    run(frames);
    expect(renderer.settled).toBe(true);
    expect(sheet.fills).toEqual([]);
  });

  it("draws here what the ink worker leaves when it fails", () => {
    const jobs: InkListener[] = [];
    const ink = { build: (...args: unknown[]) => jobs.push(args[4] as InkListener), stop() {} } as unknown as InkClient;
    const { renderer, frames, tasks, run } = setup(1000, ink);
    run(frames);
    jobs[0].piece({ job: 1, drawn: 600, bitmap: { close() {} } as ImageBitmap });
    run(tasks);
    jobs[0].failed();
    for (let turns = 0; turns < 1000 && (tasks.length > 0 || frames.length > 0); turns++) {
      run(tasks);
      run(frames);
    }
    expect(renderer.settled).toBe(true);
    expect(sheets[sheets.length - 1].fills).toHaveLength(400);
  });
});
