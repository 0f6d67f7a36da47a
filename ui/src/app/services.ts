// The page's server access, made once when the application script starts. Each client reads the
// base URL here, so a changed address takes effect after the next page load.
import { isHostRuntime } from "@/boot/host-bridge";
import { AuthApi } from "@/features/auth/auth-api";
import { SessionRefresher } from "@/features/auth/session-refresher";
import { TokenStorage } from "@/features/auth/token-storage";
import { InvoiceImportsApi } from "@/features/invoice-imports/api";
import { ProductsApi } from "@/features/products/api";
import { getApiBaseUrl } from "@/lib/api/base-url";
import { createApiClient } from "@/lib/api/client";
import { hostFetch } from "@/lib/api/host-fetch";

// Inside the host, requests go through its HTTP facility; outside, through the web view's fetch.
const transport = isHostRuntime() ? hostFetch : undefined;

export const tokenStorage = new TokenStorage();

const unauthenticatedClient = createApiClient({ baseUrl: getApiBaseUrl(), customFetch: transport });

export const authApi = new AuthApi(unauthenticatedClient, tokenStorage);

export const sessionRefresher = new SessionRefresher({
  authApi,
  tokenStorage,
  missingToken: "unavailable",
});

const authenticatedClient = createApiClient({
  baseUrl: getApiBaseUrl(),
  customFetch: transport,
  getToken: () => tokenStorage.getAccessToken(),
  onTokenExpired: () => sessionRefresher.handleTokenExpired(),
});

export const invoiceImportsApi = new InvoiceImportsApi(authenticatedClient);
export const productsApi = new ProductsApi(authenticatedClient);
