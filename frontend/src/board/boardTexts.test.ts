import { describe, expect, it } from "vitest";
import { boardLabel, textBoxLabel } from "./boardTexts";

describe("accessible names on the board", () => {
  it.each([
    ["", "Ô chữ"],
    ["  \n\t ", "Ô chữ"],
    ["Định lý Pytago", "Ô chữ: Định lý Pytago"],
    ["Bài toán:\nCho  hình chóp S.ABCD có đáy là hình vuông", "Ô chữ: Bài toán: Cho hình chóp S.ABCD…"],
    ["một hai ba bốn năm sáu", "Ô chữ: một hai ba bốn năm sáu"],
  ])("a text box holding %j is named %j", (text, name) => {
    expect(textBoxLabel(text)).toBe(name);
  });

  it("names the board with the page it shows, or the infinite board", () => {
    expect(boardLabel({ mode: "paged", pageIndex: 1, pageCount: 3 })).toBe("Bảng viết: Trang 2 / 3");
    expect(boardLabel({ mode: "infinite", pageIndex: 0, pageCount: 3 })).toBe("Bảng viết: Bảng vô hạn");
  });
});
