import type { SupplierOffer } from "@/features/invoice-imports/types";
import { PickItem, PickList } from "@/features/resolve/pick-list";
import { SearchRow } from "@/features/resolve/search-row";
import { formatMoney } from "@/lib/format";

export interface OfferPickerProps {
  offerSearch: string;
  setOfferSearch: (text: string) => void;
  searchingOffers: boolean;
  searchOffers: () => void;
  offers: SupplierOffer[];
  selectedOfferId: string;
  selectedOfferLabel: string;
  selectOffer: (offer: SupplierOffer) => void;
}

/** The catalogue search of the batch's supplier; it holds no state of its own. */
export function OfferPicker({
  offerSearch,
  setOfferSearch,
  searchingOffers,
  searchOffers,
  offers,
  selectedOfferId,
  selectedOfferLabel,
  selectOffer,
}: OfferPickerProps) {
  return (
    <>
      <SearchRow
        placeholder="Search catalogue by code, barcode or name"
        text={offerSearch}
        setText={setOfferSearch}
        searching={searchingOffers}
        search={searchOffers}
      />
      {selectedOfferId && (
        <div className="rounded-md border bg-muted/50 px-3 py-2 text-sm">
          Selected: {selectedOfferLabel || selectedOfferId}
        </div>
      )}
      <PickList>
        {offers.map((offer) => (
          <PickItem
            key={offer.id}
            selected={offer.id === selectedOfferId}
            onPick={() => selectOffer(offer)}
          >
            <span className="font-medium">{offer.supplierProductCode}</span>
            <span className="text-muted-foreground"> - {offer.name ?? "Catalogue item"}</span>
            <span className="ml-2 text-xs text-muted-foreground">
              {offer.unitsPerCase} units
              {offer.rrp !== null && offer.rrp !== undefined && `, RRP ${formatMoney(offer.rrp)}`}
            </span>
          </PickItem>
        ))}
      </PickList>
    </>
  );
}
