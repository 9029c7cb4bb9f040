import { describe, expect, it } from "vitest";
import { ROW_HEIGHT, rowWindow } from "./listWindow";

describe("rows of the object list to render", () => {
  it.each([
    ["a short list whole", 5, 0, 400, { first: 0, end: 5, padTop: 0, padBottom: 0 }],
    ["the top of a long list, six rows beyond the view", 500, 0, 10 * ROW_HEIGHT, { first: 0, end: 16, padBottom: 484 * ROW_HEIGHT }],
    ["the middle, six rows either side", 500, 100 * ROW_HEIGHT + 5, 10 * ROW_HEIGHT, { first: 94, end: 117, padTop: 94 * ROW_HEIGHT }],
    ["the end", 500, 490 * ROW_HEIGHT, 10 * ROW_HEIGHT, { first: 484, end: 500, padBottom: 0 }],
    ["a scroll position beyond a list that shrank", 10, 5000, 300, { first: 10, end: 10, padTop: 10 * ROW_HEIGHT, padBottom: 0 }],
  ] as const)("%s", (_, count, top, height, expected) => {
    expect(rowWindow(count, top, height)).toMatchObject(expected);
  });
});
