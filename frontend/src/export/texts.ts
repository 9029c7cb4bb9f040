// The texts of exports.

export const exportTexts = {
  datasetCredit: "Mô hình 3D: NVIDIA SimReady Assets, giấy phép CC-BY-4.0",
  datasetSubject: "3D models: NVIDIA SimReady Assets - licensed CC-BY-4.0",
  progress: (k: number, n: number) => `Đang xuất trang ${k}/${n}…`,
  pageSuffix: " — trang ",
  sheetTitle: (title: string) => `Phiếu ôn tập — ${title}`,
  sheetFormula: "Công thức: ",
  sheetEmpty: "Sổ chưa có chữ đẹp hoặc ghi chú gõ để tóm tắt.",
  exported: (pages: number, sheet: boolean, name: string) => `Đã xuất ${pages} trang${sheet ? " kèm phiếu ôn tập" : ""} ra ${name}`,
  pngExported: (page: string, name: string) => `Đã xuất ảnh PNG (${page}) ra ${name}`,
  pngTooLarge: "Trang quá lớn để xuất thành ảnh PNG.",
  noCanvas: "Trình duyệt không dựng được ảnh của trang.",
};
