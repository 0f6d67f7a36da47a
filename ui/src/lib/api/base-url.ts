import { safeGetItem, safeSetItem, storageKeys } from "@/lib/storage";

export const DEFAULT_API_BASE_URL = "http://localhost:5100";

/** The stock server's address: the stored text as it is, or the default when none is stored. */
export function getApiBaseUrl(): string {
  return safeGetItem(storageKeys.apiBaseUrl) || DEFAULT_API_BASE_URL;
}

/** Stores the address without one trailing "/", since request paths start with "/". */
export function saveApiBaseUrl(url: string): void {
  safeSetItem(storageKeys.apiBaseUrl, url.endsWith("/") ? url.slice(0, -1) : url);
}
