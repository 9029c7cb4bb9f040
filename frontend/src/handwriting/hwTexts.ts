// The handwriting texts shown by the recognised items and the formula dialog.
export const hwTexts = {
  facePrint: "Chữ in",
  facePatrick: "Viết tay đẹp",
  facePangolin: "Chữ phấn",
  toFormula: "Đổi công thức",
  katex: "KaTeX",
  edit: "Sửa",
  done: "Xong",
  restoreInk: "Khôi phục nét gốc",
  remove: "Xoá khối chữ",
  suggestions: "Gợi ý:",
  toolbar: "Khối chữ đẹp",
  textItem: "Khối chữ đẹp",
  formulaItem: "Công thức",
  editText: "Sửa chữ",
  editFormula: "Sửa công thức LaTeX",
} as const;
