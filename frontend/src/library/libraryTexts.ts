// The library's own Vietnamese texts: questions, prompts and notices.

export const NEW_LESSON_TITLE = "Sổ mới";
export const UNTITLED_LESSON_TITLE = "Sổ chưa đặt tên";

export const ASK_RECOVER = "Tệp sổ bị hỏng. Khôi phục bản lưu trước đó?";
export const RECOVERED = "Đã khôi phục bản lưu trước.";
export const SAMPLE_COPIED = "Đã tạo bản sao từ sổ mẫu.";
export const PROMPT_NEW_FOLDER = "Tên thư mục mới";
export const PROMPT_RENAME_FOLDER = "Tên mới của thư mục";
export const TRASHED = "Đã chuyển vào thùng rác (giữ 30 ngày).";
export const ASK_RESTORE_PREV =
  "Khôi phục bản lưu trước đó của sổ này? Bản đang mở hiện tại sẽ được tráo sang bản dự phòng để có thể quay lại.";
export const RESTORED_PREV = "Đã khôi phục bản lưu trước đó.";

export function promptNewSubfolder(parentName: string): string {
  return `Tên thư mục con trong "${parentName}"`;
}

export function askDeleteFolder(name: string): string {
  return `Xoá thư mục "${name}"? Sổ bên trong được giữ lại và chuyển ra ngoài.`;
}

export function askDeleteForever(title: string): string {
  return `Xoá vĩnh viễn "${title}"? Không thể hoàn tác.`;
}
