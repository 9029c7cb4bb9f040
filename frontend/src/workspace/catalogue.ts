// The fixed catalogue of the quick command search, in catalogue order.

import type { ActionKey } from "../shell/actions";
import { SLOTS } from "../shell/actionSlots";

export type CatalogueCategory = "Tệp" | "Vẽ" | "Trang đầu" | "Chèn" | "Toán & 3D" | "Xem" | "Hệ thống";

export interface CatalogueEntry {
  id: string;
  title: string;
  category: CatalogueCategory;
  keywords: string;
  shortcut?: string;
  requiresOpenDoc: boolean;
  action: ActionKey;
}

type Row = [id: string, title: string, category: CatalogueCategory, keywords: string, action: ActionKey, shortcut?: string];

/** Offered even when no lesson is shown. */
const GLOBAL_ENTRIES = new Set([
  "new-lesson", "go-home", "backup-pack", "view-theme", "view-locale", "check-update", "send-feedback", "open-settings",
]);

const ROWS: Row[] = [
  ["new-lesson", "Tạo sổ mới", "Tệp", "tao so moi new notebook lesson", "ui:new-lesson"],
  ["go-home", "Về trang chủ", "Tệp", "trang chu thu vien home library", "ui:home"],
  ["save-history", "Lịch sử lưu & Khôi phục", "Tệp", "lich su luu khoi phuc ban truoc save history restore", "ui:save-history"],
  ["export-pdf", "Xuất PDF", "Tệp", "xuat pdf in export print", "command:export-pdf"],
  ["export-png", "Xuất trang ra ảnh PNG", "Tệp", "xuat anh png trang export image page", SLOTS.exportPng],
  ["export-study", "Xuất PDF kèm phiếu ôn tập", "Tệp", "xuat phieu on tap study sheet export pdf", "command:export-study"],
  ["backup-pack", "Sao lưu thư viện", "Tệp", "sao luu backup tavellabackup", "command:backup-pack"],
  ["tool-pen", "Bút viết", "Vẽ", "but viet muc pen ink write", "tool:pen", "P"],
  ["tool-smart-pen", "Bút chữ đẹp", "Vẽ", "but chu dep smart pen beautify", "tool:smart-pen"],
  ["tool-highlighter", "Bút dạ quang", "Vẽ", "da quang to sang highlighter marker", "tool:highlighter", "H"],
  ["tool-eraser", "Tẩy", "Vẽ", "tay xoa net eraser erase", "tool:eraser", "E"],
  ["tool-lasso", "Khoanh Lasso", "Vẽ", "khoanh vung chon lasso select", "tool:lasso", "L"],
  ["tool-select", "Chọn / kéo", "Vẽ", "chon keo di chuyen select move", "tool:select", "V"],
  ["tool-text", "Ô chữ", "Vẽ", "o chu van ban go text box type", "tool:text"],
  ["tool-shape", "Hình vẽ nhanh", "Vẽ", "hinh ve nhanh duong thang mui ten chu nhat shape line arrow rect", "tool:shape"],
  ["tool-laser", "Bút laser", "Vẽ", "but laser chi trinh chieu pointer", "tool:laser"],
  ["tool-pan", "Kéo bảng", "Vẽ", "keo bang cuon pan hand scroll", "tool:pan"],
  ["beautify", "Chuyển chữ đẹp", "Trang đầu", "chu dep nhan dang chu viet tay beautify handwriting recognize", "command:beautify"],
  ["latex", "Sang LaTeX", "Trang đầu", "latex cong thuc nhan dang formula math", "command:latex"],
  ["ins-formula", "Gõ công thức", "Chèn", "go cong thuc toan latex formula equation", SLOTS.formula],
  ["restore-ink", "Khôi phục nét gốc", "Trang đầu", "net goc khoi phuc restore ink original strokes", "command:restore-ink"],
  ["add-page", "Thêm trang", "Trang đầu", "them trang moi add page new", "command:add-page"],
  ["margin-note", "Ghi chú lề", "Chèn", "ghi chu le margin note comment", "command:margin-note"],
  ["ins-pdf", "Chèn PDF", "Chèn", "chen nhap pdf tai lieu import insert document", SLOTS.importPdf],
  ["ins-ppt", "Chèn slide PPTX / Keynote", "Chèn", "chen slide trinh chieu powerpoint pptx keynote presentation", SLOTS.importPresentation],
  ["ins-image", "Chèn ảnh", "Chèn", "chen anh hinh picture image photo", SLOTS.importImage],
  ["ins-video", "Chèn video", "Chèn", "chen video phim movie clip", SLOTS.importVideo],
  ["ins-web", "Chèn trang web / YouTube", "Chèn", "chen trang web youtube nhung embed website", SLOTS.importWeb],
  ["math-geo", "Dựng hình động 2D", "Toán & 3D", "dung hinh hinh hoc diem doan duong tron geometry construction", SLOTS.geometry],
  ["math-graph", "Đồ thị & bảng biến thiên", "Toán & 3D", "do thi ham so bang bien thien graph function plot variation", SLOTS.graph],
  ["math-calc", "Máy tính", "Toán & 3D", "may tinh bam calculator compute", SLOTS.calculator],
  ["stem-ruler", "Thước kẻ & compa", "Toán & 3D", "thuoc ke compa do dai ruler compass measure", "command:ruler"],
  ["stem-protractor", "Thước đo góc", "Toán & 3D", "do goc thuoc do goc protractor angle", "command:protractor"],
  ["open-3d", "Mở hình chóp 3D", "Toán & 3D", "hinh chop khoi 3d khong gian pyramid solid space", "command:open-3d"],
  ["ins-nvidia", "Kho 3D NVIDIA", "Toán & 3D", "kho mo hinh nvidia simready 3d model library", SLOTS.nvidia3d],
  ["ins-3d", "Chèn tệp 3D (GLB/USD)", "Toán & 3D", "chen tep mo hinh 3d glb gltf obj usd usdz model file", SLOTS.model3d],
  ["cls-timer", "Đồng hồ lớp", "Chèn", "dong ho dem gio dem nguoc timer countdown clock", "command:timer"],
  ["cls-picker", "Gọi tên ngẫu nhiên", "Chèn", "goi ten ngau nhien hoc sinh lop random name picker student", "command:random-name"],
  ["assistant", "Trợ lý AI", "Hệ thống", "tro ly ai hoi giai thich assistant ask explain", SLOTS.assistant, "Ctrl/Cmd+J"],
  ["view-outline", "Trang & Mục lục", "Xem", "muc luc trang cot outline pages contents", "view:toggle-outline"],
  ["view-ruler", "Thước kẻ lề", "Xem", "thuoc ke le cm ruler margin", "view:toggle-ruler"],
  ["view-detach-draw", "Tách thanh vẽ dọc", "Xem", "tach thanh ve doc noi dock floating toolbar", "view:toggle-detach-draw"],
  ["view-fit", "Vừa trang", "Xem", "vua trang thu phong fit page zoom", "view:fit-page"],
  ["view-100", "Thu phóng 100%", "Xem", "thu phong 100 kich thuoc that zoom actual size", "view:zoom-100"],
  ["view-paged", "Chế độ theo trang", "Xem", "theo trang che do paged pages mode", "view:mode-paged"],
  ["view-infinite", "Bảng vô hạn", "Xem", "bang vo han che do infinite board canvas mode", "view:mode-infinite"],
  ["view-present", "Trình chiếu", "Xem", "trinh chieu toan man hinh present fullscreen slideshow", "view:present"],
  ["view-theme", "Đổi nền Sáng / Tối", "Xem", "giao dien nen toi sang theme dark light mode", "view:toggle-theme"],
  ["view-locale", "Đổi ngôn ngữ (Tiếng Việt / English)", "Xem", "ngon ngu tieng viet tieng anh language english vietnamese locale", "view:toggle-locale"],
  ["check-update", "Kiểm tra bản mới", "Hệ thống", "kiem tra cap nhat ban moi update upgrade version", "ui:check-update"],
  ["send-feedback", "Gửi góp ý & Báo lỗi", "Hệ thống", "gop y bao loi phan hoi feedback bug report", "ui:feedback"],
  ["open-settings", "Cài đặt", "Hệ thống", "cai dat tuy chinh settings preferences options", "ui:settings"],
];

export const CATALOGUE: readonly CatalogueEntry[] = ROWS.map(([id, title, category, keywords, action, shortcut]) => ({
  id,
  title,
  category,
  keywords,
  requiresOpenDoc: !GLOBAL_ENTRIES.has(id),
  action,
  ...(shortcut ? { shortcut } : {}),
}));
