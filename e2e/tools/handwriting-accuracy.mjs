// Writes the recognition accuracy fixture: synthetic handwriting of Vietnamese lines and short
// formulas in two handwriting-like fonts (Patrick Hand from npm, Andika from Debian's
// fonts-sil-andika), as pen strokes with their truth and the picture the product makes of them,
// so that the core's accuracy test needs no browser. Run in e2e/:
//   node tools/handwriting-accuracy.mjs
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS } from "../lib/harness.js";

// Every tone mark on the plain vowels and on ă â ê ô ơ ư, đ, capitals and digits.
const LINES = [
  "Bài toán số 1: tính độ dài",
  "Cho tam giác ABC vuông tại A",
  "Đường tròn tâm O bán kính 5 cm",
  "Hãy vẽ đồ thị của hàm số",
  "Ngày 20 tháng 11 năm 2026",
  "Mỗi bạn làm bài tập ở nhà",
  "Cả lớp cùng nghĩ cách giải",
  "Chứng minh hai góc bằng nhau",
  "Ước chung lớn nhất của 12 và 18",
  "Thước kẻ, com pa và ê ke",
  "Quãng đường dài 45 km",
  "Vận tốc trung bình là 60 km/h",
  "Phân số tối giản rất dễ nhớ",
  "Sử dụng định lý Py-ta-go",
  "Tổng ba góc bằng 180 độ",
  "Kẻ đường thẳng song song",
  "Mẹ ẵm em bé đi học",
  "Vậy thì hệ thức đúng",
  "Những kỹ năng thực hành tốt",
  "Mỵ Châu nhìn rõ chữ đẹp",
  "Không làm vỡ thước kẻ",
  "Cẩn thận khi lấy số liệu",
  "Bắt đầu từ mặt phẳng",
  "Để kiểm tra, hợp lý chưa?",
  "Chỉ cũng tính kỳ ỷ lại",
  "Cúi xuống nhặt hòn sỏi",
  "Vẫn nhớ đề bài thế nào",
  "Chiếc bè trôi trên sông",
];

// Runs of [text, raised]; the truth is the formula as the recogniser writes it.
const FORMULAS = [
  [[["2x + 3 = 7"]], "2x+3=7"],
  [[["a + b = 10"]], "a+b=10"],
  [[["y = 4x + 1"]], "y=4x+1"],
  [[["15 : 3 = 5"]], "15:3=5"],
  [[["x"], ["2", true], [" + 1 = 0"]], "x^2+1=0"],
  [[["a"], ["2", true], [" + b"], ["2", true], [" = c"], ["2", true]], "a^2+b^2=c^2"],
  [[["y = x"], ["3", true]], "y=x^3"],
  [[["2"], ["5", true], [" = 32"]], "2^5=32"],
];

const FONTS = [
  ["andika", "Andika"],
  ["patrick", "Patrick Hand"],
];

const TONED = "àáảãạằắẳẵặầấẩẫậèéẻẽẹềếểễệìíỉĩịòóỏõọồốổỗộờớởỡợùúủũụừứửữựỳýỷỹỵ";
const missing = [...TONED].filter((c) => !LINES.some((l) => l.includes(c)));
if (missing.length) throw new Error(`lines lack ${missing.join(" ")}`);

const root = fileURLToPath(new URL("../..", import.meta.url));
const out = join(root, "tests/fixtures/handwriting/accuracy");
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

const { build } = await import(pathToFileURL(join(root, "frontend/node_modules/vite/dist/node/index.js")).href);
const built = mkdtempSync(join(tmpdir(), "tavella-hw-fixture-"));
await build({ configFile: fileURLToPath(new URL("handwriting-accuracy/vite.config.mjs", import.meta.url)), build: { outDir: built } });

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
const page = await browser.newPage();
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".woff": "font/woff" };
await page.route("http://fixture.test/**", (route) => {
  const path = new URL(route.request().url()).pathname;
  const file = join(built, path === "/" ? "index.html" : path);
  route.fulfill({ body: readFileSync(file), contentType: types[extname(file)] ?? "application/octet-stream" });
});
await page.goto("http://fixture.test/");
await page.waitForFunction(() => typeof window.makeFixture === "function");

const cases = [];
let seed = 1;
const write = (name, truth, mode, font, made) => {
  writeFileSync(join(out, `${name}.png`), Buffer.from(made.png, "base64"));
  if (made.strokes) writeFileSync(join(out, `${name}.strokes.json`), JSON.stringify(made.strokes) + "\n");
  cases.push({ name, truth: truth.normalize("NFC"), mode, font });
};
for (const [slug, family] of FONTS) {
  for (const [i, line] of LINES.entries()) {
    const made = await page.evaluate(([runs, f, s]) => window.makeFixture(runs, f, s), [[{ text: line }], family, seed++]);
    write(`${slug}-text-${String(i + 1).padStart(2, "0")}`, line, "text", family, made);
  }
  for (const [i, [runs, truth]] of FORMULAS.entries()) {
    const asRuns = runs.map(([text, sup]) => ({ text, sup: !!sup }));
    const made = await page.evaluate(([r, f, s]) => window.makeFixture(r, f, s), [asRuns, family, seed++]);
    write(`${slug}-formula-${i + 1}`, truth, "formula", family, made);
  }
}
write("blank", "", "text", null, { png: await page.evaluate(() => window.blankPicture()) });
// Three lines in one picture, as a teacher lassoes a short passage (the recognition benchmark's sample).
const sample = [LINES[0], LINES[1], LINES[4]];
const made = await page.evaluate(([l, s]) => window.makeSample(l, "Andika", s), [sample, seed++]);
write("andika-sample-3-lines", sample.join("\n"), "text", "Andika", made);
writeFileSync(join(out, "cases.json"), JSON.stringify(cases, null, 1) + "\n");
await browser.close();
rmSync(built, { recursive: true, force: true });
console.log(`${cases.length} cases written to ${out}`);
