// The geometry tool's texts (Vietnamese): modes with their labels and prompts, messages, the bar.

export const MODES = [
  ["move", "Chọn / kéo", "Kéo điểm tự do để biến đổi hình; chạm để chọn."],
  ["point", "Điểm", "Chạm để đặt điểm"],
  ["segment", "Đoạn", "Chọn 2 điểm"],
  ["line", "Đường thẳng", "Chọn 2 điểm"],
  ["ray", "Tia", "Chọn điểm gốc rồi 1 điểm trên tia"],
  ["circle", "Đường tròn", "Chọn tâm rồi 1 điểm trên đường tròn"],
  ["polygon", "Đa giác", "Chọn các đỉnh, chạm lại đỉnh đầu để khép"],
  ["midpoint", "Trung điểm", "Chọn 2 điểm"],
  ["intersection", "Giao điểm", "Chọn 2 đường (đoạn, tia, đường thẳng, đường tròn)"],
  ["perpendicular", "Vuông góc", "Chọn 1 đường rồi 1 điểm"],
  ["parallel", "Song song", "Chọn 1 đường rồi 1 điểm"],
  ["tangent", "Tiếp tuyến", "Chọn đường tròn rồi 1 điểm ngoài đường tròn"],
] as const;

export type GeometryMode = (typeof MODES)[number][0];

export const MESSAGES = {
  pickCurve: "Chọn một đoạn, tia, đường thẳng hoặc đường tròn.",
  noCrossing: "Hai đối tượng này không cắt nhau.",
  pickLineFirst: "Chọn trước một đoạn, tia hoặc đường thẳng.",
  pickCircleFirst: "Chọn trước một đường tròn.",
  pointInside: "Điểm nằm trong đường tròn nên không kẻ được tiếp tuyến.",
} as const;

export const BAR = {
  title: "Dựng hình",
  hideList: "Ẩn danh sách",
  showList: (count: number) => `Danh sách (${count})`,
  picked: (count: number) => ` · đã chọn ${count}`,
  deleteSelected: "Xoá đối tượng đã chọn",
  empty: "Chưa có hình. Chọn một chế độ rồi chạm lên trang.",
  hide: "Ẩn",
  show: "Hiện",
  remove: (name: string) => `Xoá ${name}`,
} as const;

export const NAMES = {
  point: "Điểm",
  midpoint: "Trung điểm",
  intersection: "Giao điểm",
  segment: "Đoạn",
  line: "Đường thẳng",
  ray: "Tia",
  circle: (centre: string, through: string) => `Đường tròn tâm ${centre} qua ${through}`,
  polygon: "Đa giác",
  perpendicular: "Đường vuông góc",
  parallel: "Đường song song",
  through: (label: string) => ` qua ${label}`,
  tangent: (from: string) => `Tiếp tuyến từ ${from}`,
  unknownLabel: "?",
  undefinedSuffix: " (không xác định)",
} as const;

/** The bar's prompt: the mode's prompt, and the number of picks while some are pending. */
export function promptOf(mode: GeometryMode, picked: number): string {
  const prompt = MODES.find(([id]) => id === mode)![2];
  return picked > 0 ? prompt + BAR.picked(picked) : prompt;
}
