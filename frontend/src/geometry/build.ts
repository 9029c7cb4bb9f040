// Constructors of construction steps for code that builds figures without the tool (the
// assistant): each kind with its own id prefix, colours left to the figure's defaults.
import { newId } from "../doc/ids";
import type { GeometryObject } from "./objects";

export const newPoint = (x: number, y: number, label: string): GeometryObject => ({ id: newId("gp"), kind: "point", x, y, label });
export const newMidpoint = (a: string, b: string, label: string): GeometryObject => ({ id: newId("gp"), kind: "midpoint", a, b, label });
export const newSegment = (a: string, b: string): GeometryObject => ({ id: newId("gs"), kind: "segment", a, b });
export const newPolygon = (points: string[]): GeometryObject => ({ id: newId("gy"), kind: "polygon", points });
export const newCircle = (center: string, through: string): GeometryObject => ({ id: newId("gc"), kind: "circle", center, through });
