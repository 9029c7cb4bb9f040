// The assistant's texts (Vietnamese): the "Hỏi AI" dialog and the panel.
export const ASK = {
  title: "Hỏi AI",
  hintSelected: (n: number) => `Gửi ${n} nét đã khoanh dưới dạng ảnh, kèm câu hỏi.`,
  hintNone: "Chưa khoanh vùng nào: chỉ gửi câu hỏi.",
  field: "Câu hỏi cho AI",
  defaultQuestion: "Giải thích ngắn gọn nội dung trong vùng đã khoanh.",
  ask: "Hỏi",
  cancel: "Huỷ yêu cầu",
  pin: "Ghim lên bảng",
  waiting: "Đang hỏi AI…",
} as const;

export const PANEL = {
  label: "Trợ lý AI",
  title: "Trợ lý",
  close: "Đóng trợ lý",
  empty:
    "Thử nhờ: “Vẽ đồ thị y = x^3 − 3x và lập bảng biến thiên”, “Dựng tam giác ABC có trung điểm M của BC”, “Giải phương trình x^2 − 5x + 6 = 0”. Mọi thứ trợ lý đặt lên trang đều hoàn tác được bằng một lần Hoàn tác.",
  field: "Yêu cầu cho Trợ lý",
  placeholder: "Hỏi bài, nhờ vẽ đồ thị, dựng hình…",
  send: "Gửi",
  stop: "Dừng",
  thinking: "Đang nghĩ…",
  skipped: (tool: string) => `Bỏ qua lệnh ${tool}`,
  you: "Bạn",
  assistant: "Trợ lý",
} as const;

export const OPEN_SETTINGS = "Mở Cài đặt AI";
