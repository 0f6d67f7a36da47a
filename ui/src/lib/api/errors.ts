export const ErrorKind = {
  Network: "NETWORK",
  Validation: "VALIDATION",
  NotFound: "NOT_FOUND",
  Unauthorized: "UNAUTHORIZED",
  Server: "SERVER",
  Unknown: "UNKNOWN",
} as const;

export type ErrorKind = (typeof ErrorKind)[keyof typeof ErrorKind];

const defaultMessages: Record<ErrorKind, string> = {
  [ErrorKind.Network]: "Network error — please check your connection.",
  [ErrorKind.Validation]: "The request contained invalid data.",
  [ErrorKind.NotFound]: "The requested resource was not found.",
  [ErrorKind.Unauthorized]: "You are not authorised to perform this action.",
  [ErrorKind.Server]: "A server error occurred. Please try again later.",
  [ErrorKind.Unknown]: "An unexpected error occurred.",
};

export function kindForStatus(status: number): ErrorKind {
  if (status === 401 || status === 403) return ErrorKind.Unauthorized;
  if (status === 404) return ErrorKind.NotFound;
  if (status === 422 || status === 400) return ErrorKind.Validation;
  if (status >= 500) return ErrorKind.Server;
  return ErrorKind.Unknown;
}

/** A failure the screens can show: `message` is the text for the user. */
export class AppError extends Error {
  readonly kind: ErrorKind;
  declare readonly statusCode?: number;

  constructor(message: string, kind: ErrorKind, statusCode?: number) {
    super(message);
    this.name = "AppError";
    this.kind = kind;
    if (statusCode !== undefined) this.statusCode = statusCode;
  }

  static fromResponse(status: number, message?: string): AppError {
    const kind = kindForStatus(status);
    return new AppError(message ?? defaultMessages[kind], kind, status);
  }

  /** No answer arrived; a failure without a message of its own gets the default text. */
  static network(message?: string): AppError {
    return new AppError(message || defaultMessages[ErrorKind.Network], ErrorKind.Network);
  }
}

/** An answer whose status lies outside 200 to 299. */
export class ApiError extends AppError {
  readonly status: number;

  constructor(status: number, message: string) {
    super(message, kindForStatus(status), status);
    this.name = "ApiError";
    this.status = status;
  }
}
