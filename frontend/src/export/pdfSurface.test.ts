import { describe, expect, it } from "vitest";
import { ByteWriter } from "./bytes";
import { PdfSurface, type WriterResources } from "./pdfSurface";

/** A writer over resources whose one face is 0.5 units wide per character and covers ASCII. */
function writer(scale = 1, height = 820) {
  const out = new ByteWriter(16);
  const resources: WriterResources = {
    font: (css) => ({
      name: css.includes("bold") ? "F2" : "F1",
      size: Number(/(\d+)px/.exec(css)?.[1] ?? 10),
      face: {
        width: (text, size) => 0.5 * size * text.length,
        encode: (text) => `<${[...text].map((c) => c.charCodeAt(0).toString(16).padStart(4, "0")).join("")}>`,
        covers: (text) => /^[\x20-\x7e]*$/.test(text),
      },
    }),
    opacity: (kind, alpha) => `${kind}${Math.round(alpha * 100)}`,
    textPicture: () => ({ name: "T1", width: 40, ascent: 8, height: 10 }),
  };
  const g = new PdfSurface(out, resources, scale, height);
  const text = () => new TextDecoder().decode(out.view());
  return { g, text, body: () => text().split("\n").slice(1).join("\n") };
}

describe("page content writer", () => {
  it.each([
    ["a page at full size", 1, 820, "0.01 0 0 -0.01 0 820 cm"],
    ["a page scaled to fit", 0.5, 7200, "0.005 0 0 -0.005 0 7200 cm"],
  ])("starts %s with one cm that scales to the grid and turns y downwards", (_, scale, height, cm) => {
    expect(writer(scale, height).text().split("\n")[0]).toBe(cm);
  });

  it("writes coordinates as integers on the 0.01 grid, negatives and rounding included", () => {
    const { g, body } = writer();
    g.beginPath();
    g.moveTo(12.345, -0.004);
    g.lineTo(1280, 819.996);
    g.stroke();
    expect(body()).toContain("1235 0 m\n128000 82000 l\nS");
  });

  it("writes a quadratic segment as the cubic of the same curve", () => {
    const { g, body } = writer();
    g.beginPath();
    g.moveTo(0, 0);
    g.quadraticCurveTo(30, 60, 90, 0);
    g.fill();
    // Controls at 2/3 of the way from each end to the quadratic's control.
    expect(body()).toContain("0 0 m\n2000 4000 5000 4000 9000 0 c\nf");
  });

  it("keeps a path for a fill and a stroke after it, each with its own colour and opacity", () => {
    const { g, body } = writer();
    g.beginPath();
    g.rect(1, 2, 3, 4);
    g.fillStyle = "rgba(255, 0, 0, 0.5)";
    g.strokeStyle = "#0000ff";
    g.lineWidth = 2;
    g.fill();
    g.stroke();
    expect(body()).toBe("1 0 0 rg\n/ca50 gs\n100 200 300 400 re\nf\n0 0 1 RG\n200 w\n0 J\n0 j\n100 200 300 400 re\nS\n");
  });

  it("writes a state again after restore puts the saved one back", () => {
    const { g, body } = writer();
    g.fillStyle = "#000000";
    g.fillRect(0, 0, 1, 1);
    g.save();
    g.fillStyle = "#ffffff";
    g.globalAlpha = 0.34;
    g.fillRect(0, 0, 1, 1);
    g.restore();
    g.fillRect(0, 0, 1, 1);
    expect(body()).toBe("0 0 0 rg\n0 0 100 100 re f\nq\n1 1 1 rg\n/ca34 gs\n0 0 100 100 re f\nQ\n0 0 100 100 re f\n");
  });

  it("closes a full circle with four cubics back at its start", () => {
    const { g, body } = writer();
    g.beginPath();
    g.arc(10, 10, 5, 0, 2 * Math.PI);
    g.fill();
    const ops = body().split("\n").filter((l) => l.endsWith(" c"));
    expect(ops).toHaveLength(4);
    expect(body()).toContain("1500 1000 m");
    expect(ops[3].split(" ").slice(4, 6)).toEqual(["1500", "1000"]);
  });

  it.each([
    ["left", "start", 100],
    ["centred", "center", 85],
    ["right-aligned", "right", 70],
  ] as const)("writes %s text the right way up at its baseline", (_, align, left) => {
    const { g, body } = writer();
    g.font = "bold 12px sans-serif";
    g.textAlign = align;
    g.fillText("Hello", 100, 50);
    expect(body()).toContain(`BT /F2 1200 Tf\n1 0 0 -1 ${left * 100} 5000 Tm\n<00480065006c006c006f> Tj ET`);
  });

  it("squeezes text to its maximum width and draws text the faces lack as a picture", () => {
    const { g, body } = writer();
    g.font = "10px sans-serif";
    g.fillText("abcdefgh", 0, 10, 20);
    expect(body()).toContain("50 Tz");
    g.fillText("漢字", 0, 30);
    expect(body()).toMatch(/q\n4000 0 0 -1000 0 3200 cm\n\/T1 Do Q/);
  });
});
