import { describe, expect, it } from "vitest";
import type { DownloadEvent } from "@/bindings/updater";
import { trackDownloadProgress } from "./download-progress";

const started = (contentLength?: number | null): DownloadEvent => ({
  event: "Started",
  data: contentLength === undefined ? {} : { contentLength },
});
const progress = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});
const finished: DownloadEvent = { event: "Finished" };

describe("trackDownloadProgress", () => {
  it.each([
    ["a known total", [started(400), progress(100), progress(150), finished], [25, 63, 100]],
    ["a count reaching 99.5 %", [started(200), progress(199)], [100]],
    ["a count just under a half", [started(1000), progress(4)], [0]],
    ["a total of null", [started(null), progress(10), finished], [100]],
    ["no total", [started(), progress(10), progress(10), finished], [100]],
    ["a total of 0", [started(0), progress(10)], []],
    ["progress before any start", [progress(10), finished], [100]],
  ])("with %s reports %j", (_, events, expected) => {
    const reported: number[] = [];
    const onEvent = trackDownloadProgress((percent) => reported.push(percent));
    events.forEach(onEvent);
    expect(reported).toEqual(expected);
  });
});
