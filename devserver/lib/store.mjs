// The server's whole state, in memory; `reset` brings back the starting data.
import { demoUser, seedOffers, seedProducts } from './seed.mjs';

export function createStore() {
  const store = {
    users: [],
    products: [],
    offers: [],
    batches: [],
    refreshTokens: new Map(), // refresh token -> user id
    reset() {
      store.users = [demoUser()];
      store.products = seedProducts();
      store.offers = seedOffers();
      store.batches = [];
      store.refreshTokens.clear();
    },
  };
  store.reset();
  return store;
}
