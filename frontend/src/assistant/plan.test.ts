import { describe, expect, it } from "vitest";
import { parsePlan } from "./plan";

const answer = (actions: unknown[], reply = "Được") => JSON.stringify({ reply, actions });

describe("reading an answer", () => {
  it.each([
    ["a fenced json block with text around it", 'Đây là kế hoạch:\n```json\n{"reply": "Xong", "actions": [{"tool": "add_calculator"}]}\n```\nChúc vui!', "Xong", 1],
    ["a fenced block without a language", '```\n{"reply": "A", "actions": []}\n```', "A", 0],
    ["an object inside prose", 'Kết quả {"reply": " B ", "actions": [{"tool": "add_page"}]} hết', "B", 1],
    ["text that is not JSON", "  Đạo hàm của x^2 là 2x.  ", "Đạo hàm của x^2 là 2x.", 0],
    ["a JSON array", '[{"tool": "add_page"}]', '[{"tool": "add_page"}]', 0],
    ["an object that is no plan", '{"x": 1}', '{"x": 1}', 0],
    ["broken JSON", '{"reply": "x", "actions": [}', '{"reply": "x", "actions": [}', 0],
    ["parameters under args", '{"reply": "", "actions": [{"tool": "add_text", "args": {"text": "Chào"}}]}', "", 1],
  ])("%s", (_, text, reply, count) => {
    const plan = parsePlan(text);
    expect(plan.reply).toBe(reply);
    expect(plan.actions).toHaveLength(count);
    expect(plan.rejected).toEqual([]);
  });

  it("keeps twelve actions and rejects the surplus as one entry", () => {
    const plan = parsePlan(answer(Array.from({ length: 15 }, () => ({ tool: "add_calculator" }))));
    expect(plan.actions).toHaveLength(12);
    expect(plan.rejected).toEqual([{ tool: "…", reason: "Bỏ 3 lệnh vượt trần 12 lệnh mỗi lượt" }]);
  });

  it("cuts the reply to 8000 characters", () => {
    expect(Array.from(parsePlan(answer([], "ệ".repeat(9000))).reply)).toHaveLength(8000);
  });

  it("rejects invalid actions one by one and keeps the valid ones in order", () => {
    const plan = parsePlan(answer([{ tool: "add_text", text: "Một" }, { tool: "rm -rf" }, "x", { tool: "add_text", text: "Hai" }]));
    expect(plan.actions).toEqual([
      { tool: "add_text", text: "Một" },
      { tool: "add_text", text: "Hai" },
    ]);
    expect(plan.rejected).toEqual([
      { tool: "rm -rf", reason: 'Công cụ "rm -rf" không có trong danh sách' },
      { tool: "?", reason: "Lệnh không hợp lệ" },
    ]);
  });
});

const point = (label: string, x = 0, y = 0) => ({ label, x, y });

describe("checking actions", () => {
  // [case, action, reason or null when accepted]
  const cases: [string, Record<string, unknown>, string | null][] = [
    ["page with a name", { tool: "add_page", name: " Luyện tập " }, null],
    ["page with a blank name", { tool: "add_page", name: "  " }, "Lệnh không hợp lệ"],
    ["page with a 61-character name", { tool: "add_page", name: "a".repeat(61) }, "Lệnh không hợp lệ"],
    ["graph of six functions", { tool: "add_graph", functions: ["x", "x^2", "x^3", "sin(x)", "ln(x)", "y = abs(x)"] }, null],
    ["graph of seven functions", { tool: "add_graph", functions: ["x", "x", "x", "x", "x", "x", "x"] }, "Tối đa 6 hàm số mỗi khung đồ thị"],
    ["graph of no function", { tool: "add_graph", functions: [] }, "Cần ít nhất 1 hàm số"],
    ["graph with min >= max", { tool: "add_graph", functions: ["x"], view: { xMin: 2, xMax: 2, yMin: -1, yMax: 1 } }, "Miền xem phải có min < max"],
    ["graph with a view beyond 1e6", { tool: "add_graph", functions: ["x"], view: { xMin: -2e6, xMax: 1, yMin: -1, yMax: 1 } }, "Miền xem quá lớn"],
    ["graph with a view of text", { tool: "add_graph", functions: ["x"], view: { xMin: "-1", xMax: 1, yMin: -1, yMax: 1 } }, "Lệnh không hợp lệ"],
    ["function without x", { tool: "add_function", expr: "2 + 3" }, 'Biểu thức "2 + 3" không chứa x'],
    ["function that does not parse", { tool: "add_function", expr: "x^^2" }, 'Không đọc được biểu thức "x^^2"'],
    ["function of 201 characters", { tool: "add_function", expr: "x" + "+1".repeat(100) }, "Biểu thức trống hoặc quá dài"],
    ["variation table", { tool: "add_var_table", expr: "x^3 - 3x", xMin: -3, xMax: 3 }, null],
    ["variation table with min >= max", { tool: "add_var_table", expr: "x", xMin: 3, xMax: -3 }, "Cần xMin < xMax trong khoảng ±1e6"],
    ["variation table beyond 1e6", { tool: "add_var_table", expr: "x", xMin: 0, xMax: 1e7 }, "Cần xMin < xMax trong khoảng ±1e6"],
    ["solid", { tool: "add_solid", preset: "cube", title: "Lập phương" }, null],
    ["unknown solid", { tool: "add_solid", preset: "sphere" }, '"preset" phải là pyramid, prism, cube hoặc oxyz'],
    ["triangle with a midpoint", { tool: "add_geometry", points: [point("A"), point("B", 4), point("C'", 0, 3)], midpoints: [{ a: "A", b: "B", label: "M1" }], segments: [["A", "M1"]], polygons: [["A", "B", "C'"]], circles: [{ center: "M1", through: "A" }] }, null],
    ["duplicate label", { tool: "add_geometry", points: [point("A"), point("A", 1)] }, "Nhãn A bị trùng"],
    ["midpoint reusing a label", { tool: "add_geometry", points: [point("A"), point("B", 1)], midpoints: [{ a: "A", b: "B", label: "B" }] }, "Nhãn B bị trùng"],
    ["undeclared reference", { tool: "add_geometry", points: [point("A")], segments: [["A", "Z"]] }, 'Nhãn "Z" chưa được khai báo'],
    ["label of two letters", { tool: "add_geometry", points: [point("AB")] }, 'Nhãn "AB" không hợp lệ'],
    ["point beyond 50", { tool: "add_geometry", points: [point("A", 51)] }, "Toạ độ điểm A phải trong khoảng ±50"],
    ["27 points", { tool: "add_geometry", points: Array.from({ length: 27 }, (_, i) => point(`P${i}`)) }, "Lệnh không hợp lệ"],
    ["polygon of two vertices", { tool: "add_geometry", points: [point("A"), point("B", 1)], polygons: [["A", "B"]] }, "Lệnh không hợp lệ"],
    ["text", { tool: "add_text", text: "Bài 1" }, null],
    ["blank text", { tool: "add_text", text: " " }, "Lệnh không hợp lệ"],
    ["calculator", { tool: "add_calculator" }, null],
  ];
  it.each(cases)("%s", (_, action, reason) => {
    const plan = parsePlan(answer([action]));
    if (reason === null) {
      expect(plan.rejected).toEqual([]);
      expect(plan.actions).toHaveLength(1);
    } else {
      expect(plan.actions).toEqual([]);
      expect(plan.rejected).toEqual([{ tool: action.tool, reason }]);
    }
  });

  it("trims what it accepts", () => {
    const plan = parsePlan(answer([{ tool: "add_geometry", points: [{ label: " A ", x: 1, y: 2 }], segments: [] }]));
    expect(plan.actions[0]).toEqual({ tool: "add_geometry", points: [{ label: "A", x: 1, y: 2 }], midpoints: [], segments: [], polygons: [], circles: [] });
  });
});
