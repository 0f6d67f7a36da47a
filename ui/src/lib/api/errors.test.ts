import { describe, expect, test } from "vitest";
import { ApiError, AppError, ErrorKind } from "@/lib/api/errors";

describe("error model", () => {
  test.each([
    [401, "UNAUTHORIZED", "You are not authorised to perform this action."],
    [403, "UNAUTHORIZED", "You are not authorised to perform this action."],
    [404, "NOT_FOUND", "The requested resource was not found."],
    [400, "VALIDATION", "The request contained invalid data."],
    [422, "VALIDATION", "The request contained invalid data."],
    [500, "SERVER", "A server error occurred. Please try again later."],
    [503, "SERVER", "A server error occurred. Please try again later."],
    [402, "UNKNOWN", "An unexpected error occurred."],
    [409, "UNKNOWN", "An unexpected error occurred."],
    [429, "UNKNOWN", "An unexpected error occurred."],
  ])("status %i is kind %s with its default message", (status, kind, message) => {
    const error = AppError.fromResponse(status);
    expect(error).toMatchObject({ name: "AppError", kind, message, statusCode: status });
    expect(new ApiError(status, "from server")).toMatchObject({ kind, status, statusCode: status });
  });

  test("fromResponse keeps a given message, empty text included", () => {
    expect(AppError.fromResponse(404, "No such batch").message).toBe("No such batch");
    expect(AppError.fromResponse(404, "").message).toBe("");
  });

  test("a network error has no status code and a default message", () => {
    const error = AppError.network();
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({
      kind: ErrorKind.Network,
      message: "Network error — please check your connection.",
    });
    expect("statusCode" in error).toBe(false);
    expect(AppError.network("Request cancelled").message).toBe("Request cancelled");
  });

  test("ApiError is an AppError named ApiError", () => {
    const error = new ApiError(502, "Bad Gateway");
    expect(error).toBeInstanceOf(AppError);
    expect(error).toMatchObject({
      name: "ApiError",
      message: "Bad Gateway",
      kind: ErrorKind.Server,
    });
  });
});
