// The three sample lessons compiled into the interface, and the copy a teacher gets when opening one.

import { createDocument, ITEM_LISTS, newBoard } from "../doc/document";
import { newId } from "../doc/ids";
import type { BoardPage, LessonDocument, StrokeItem } from "../doc/types";

type Point = readonly [number, number];

const INK = "#0f172a";
const BLUE = "#2563eb";
const RED = "#dc2626";
const CHALK = "#f8fafc";
const CHALK_YELLOW = "#fde047";

/** A hand-drawn-looking pen stroke through the corners, sampled every few units with varying pressure. */
function penStroke(corners: readonly Point[], color = INK, width = 2.5): StrokeItem {
  const points: number[] = [];
  const push = (x: number, y: number) => {
    const n = points.length / 3;
    points.push(Math.round(x * 10) / 10, Math.round(y * 10) / 10, Math.round((0.5 + 0.15 * Math.sin(n / 3)) * 100) / 100);
  };
  push(corners[0][0], corners[0][1]);
  for (let i = 1; i < corners.length; i++) {
    const [x0, y0] = corners[i - 1];
    const [x1, y1] = corners[i];
    const steps = Math.max(1, Math.ceil(Math.hypot(x1 - x0, y1 - y0) / 8));
    for (let s = 1; s <= steps; s++) push(x0 + ((x1 - x0) * s) / steps, y0 + ((y1 - y0) * s) / steps);
  }
  const xs = points.filter((_, i) => i % 3 === 0);
  const ys = points.filter((_, i) => i % 3 === 1);
  return {
    id: newId("st"),
    tool: "pen",
    color,
    width,
    layer: "base",
    bbox: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)],
    points,
  };
}

function text(x: number, y: number, width: number, body: string, fontSize = 20, color = INK) {
  return { id: newId("tx"), x, y, width, text: body, color, fontSize };
}

function board(name: string, paper: string, items: Partial<BoardPage> = {}): BoardPage {
  return { ...newBoard(name, paper), ...items };
}

function lesson(id: string, title: string, pages: BoardPage[]): LessonDocument {
  return { ...createDocument(id, title, pages[0].paper, 0), pages };
}

function formula(x: number, y: number, body: string, latex: string, strokes: StrokeItem[]) {
  return {
    id: newId("bt"),
    x,
    y,
    width: 360,
    height: 72,
    text: body,
    latex,
    isFormula: true,
    fontStyle: "patrick",
    fontSize: 32,
    color: INK,
    candidates: [body],
    engineUsed: "manual",
    originalStrokes: strokes,
  };
}

// Pyramid S.ABCD: apex S, base corners A (front left), B (front right), C (back right), D (back left).
const S: Point = [380, 130];
const A: Point = [200, 560];
const B: Point = [520, 600];
const C: Point = [640, 470];
const D: Point = [320, 430];
const H: Point = [(A[0] + C[0]) / 2, (A[1] + C[1]) / 2];

function pyramidLesson(): LessonDocument {
  const sketch = board("Hình chóp S.ABCD", "grid_5mm", {
    strokes: [
      penStroke([S, A]),
      penStroke([S, B]),
      penStroke([S, C]),
      penStroke([A, B, C]),
    ],
    shapes: [
      { id: newId("sh"), kind: "polygon", color: BLUE, width: 1.8, layer: "base", points: [...C, ...D, ...A], dashed: true },
      { id: newId("sh"), kind: "line", color: BLUE, width: 1.8, layer: "base", points: [...S, ...D], dashed: true },
      { id: newId("sh"), kind: "line", color: RED, width: 1.8, layer: "base", points: [...S, ...H], dashed: true },
    ],
    texts: [
      text(720,
        80,
        500,
        "Bài toán: Cho hình chóp tứ giác đều S.ABCD có cạnh đáy bằng a, chiều cao SH = h (H là tâm của đáy). Tính thể tích khối chóp.",
        22,
      ),
      text(720,
        300,
        500,
        "Lời giải:\nĐáy ABCD là hình vuông cạnh a nên S_ABCD = a².\nThể tích khối chóp: V = ⅓ · a² · h.",
        20,
        BLUE,
      ),
    ],
    beautifiedItems: [
      formula(720, 520, "V = 1/3 * S_ABCD * h", "V = \\frac{1}{3} S_{ABCD} \\cdot h", [
        penStroke([[730, 560], [760, 600], [790, 540]]),
        penStroke([[820, 570], [850, 570]]),
      ]),
    ],
  });
  const practice = board("Luyện tập trên bảng", "blackboard", {
    strokes: [penStroke([[120, 260], [360, 160], [560, 300], [300, 420], [120, 260]], CHALK_YELLOW, 4.5)],
    texts: [
      text(100, 60, 1000, "Luyện tập: Hình chóp tam giác đều S.ABC có cạnh đáy a, cạnh bên 2a. Tính thể tích.", 26, CHALK),
      text(640, 220, 560, "Gợi ý: tìm chiều cao SG với G là trọng tâm tam giác ABC.\nV = ⅓ · S_ABC · SG", 22, CHALK),
    ],
  });
  return lesson("les_demo_01_hinh_hoc_khong_gian", "Toán 12 — Hình chóp S.ABCD & Thể tích khối đa diện", [sketch, practice]);
}

function cornellLesson(): LessonDocument {
  const notes = board("Ghi chú Cornell", "cornell", {
    strokes: [penStroke([[320, 168], [620, 168]], BLUE)],
    texts: [
      text(220, 14, 800, "Phương pháp ghi chú Cornell — Buổi 1", 24),
      text(20, 130, 260, "Cornell là gì?\n\nChia trang thế nào?\n\nÔn tập ra sao?", 18, BLUE),
      text(320, 130, 920, "Ghi chép chính", 22),
      text(320,
        180,
        920,
        "• Trang chia 3 vùng: cột từ khoá bên trái, ghi chép chính bên phải, tóm tắt cuối trang.\n• Trong giờ học: ghi ý chính, ví dụ, công thức vào vùng ghi chép.\n• Sau giờ học: đặt câu hỏi và từ khoá ở cột trái.\n• Ôn tập: che phần ghi chép, tự trả lời câu hỏi ở cột trái.",
        18,
      ),
      text(20, 716, 1220, "Tóm tắt: ghi – hỏi – tóm tắt – tự kiểm tra; mỗi tuần ôn lại cột từ khoá 10 phút.", 18),
    ],
  });
  const week = board("Kế hoạch tuần", "planner_weekly", {
    texts: [
      text(8, 130, 166, "Ôn Toán chương 1: hàm số", 16),
      text(191, 130, 166, "Soạn giáo án Hình học 11", 16),
      text(374, 130, 166, "Chấm bài kiểm tra 15 phút", 16),
      text(557, 130, 166, "Họp tổ chuyên môn", 16),
      text(740, 130, 166, "Ôn tập cuối chương", 16),
      text(923, 130, 166, "Dạy bù lớp 12A", 16),
      text(1106, 130, 166, "Nghỉ ngơi", 16),
      text(20, 710, 1200, "1. Hoàn thành đề ôn tập  2. Cập nhật sổ điểm  3. Chuẩn bị bài giảng tuần sau", 18, BLUE),
    ],
  });
  return lesson("les_demo_02_ghi_chu_cornell", "Phương pháp ghi chú Cornell & Kế hoạch tuần hiệu quả", [notes, week]);
}

function oscillationLesson(): LessonDocument {
  // x(t) = A cos(ωt + φ) drawn on the axes: origin at the page centre, A = 150 units, one period 320 units.
  const curve: Point[] = [];
  for (let x = 640; x <= 1240; x += 10) curve.push([x, 410 - 150 * Math.cos(((x - 640) / 320) * 2 * Math.PI + Math.PI / 3)]);
  const page = board("Dao động điều hòa", "stem_axes", {
    strokes: [penStroke(curve, RED, 2.5)],
    shapes: [
      { id: newId("sh"), kind: "line", color: BLUE, width: 1.8, layer: "base", points: [640, 260, 1240, 260], dashed: true },
      { id: newId("sh"), kind: "line", color: BLUE, width: 1.8, layer: "base", points: [640, 560, 1240, 560], dashed: true },
    ],
    texts: [
      text(40, 40, 540, "Ôn tập: Dao động điều hòa", 26),
      text(40,
        100,
        540,
        "• Li độ: x = A cos(ωt + φ)\n• A: biên độ, ω: tần số góc, φ: pha ban đầu\n• Chu kì T = 2π/ω, tần số f = 1/T\n• Vận tốc v = −Aω sin(ωt + φ)\n• Gia tốc a = −ω²x",
        18,
      ),
      text(1000, 230, 200, "x = +A", 16, BLUE),
      text(1000, 566, 200, "x = −A", 16, BLUE),
    ],
    beautifiedItems: [
      formula(40, 640, "x(t) = A cos(omega * t + phi)", "x(t) = A\\cos(\\omega t + \\varphi)", [
        penStroke([[50, 680], [80, 650], [110, 690]]),
      ]),
    ],
  });
  return lesson("les_demo_03_on_tap_vat_ly_ai", "Vật lý 12 — Đồ thị Dao động điều hòa & Ôn tập công thức", [page]);
}

export const SAMPLE_LESSONS: readonly LessonDocument[] = [pyramidLesson(), cornellLesson(), oscillationLesson()];

function prefixOf(id: string): string {
  const cut = id.indexOf("_");
  return cut > 0 ? id.slice(0, cut) : id;
}

/**
 * A sample with new ids for every board and item (keeping their prefixes), so that each lesson
 * made from it is independent of the others. Sample items hold no references to each other's
 * ids, so renaming them one by one keeps the document whole.
 */
export function withNewItemIds(sample: LessonDocument, makeId: (prefix: string) => string): LessonDocument {
  type Item = { id: string; originalStrokes?: { id: string }[] };
  const renew = <T extends { id: string }>(record: T): T => ({ ...record, id: makeId(prefixOf(record.id)) });
  const renewItem = (item: Item) => (item.originalStrokes ? { ...renew(item), originalStrokes: item.originalStrokes.map(renew) } : renew(item));
  const renewBoard = (page: BoardPage): BoardPage => {
    const next: Record<string, unknown> = renew(page);
    for (const list of ITEM_LISTS) next[list] = (page[list] as Item[]).map(renewItem);
    return next as BoardPage;
  };
  const copy = structuredClone(sample);
  return { ...copy, pages: copy.pages.map(renewBoard), infiniteBoard: renewBoard(copy.infiniteBoard) };
}
