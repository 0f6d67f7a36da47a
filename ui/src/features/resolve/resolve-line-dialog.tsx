import { LoaderCircle } from "lucide-react";
import { useId } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { ModalLayer } from "@/components/ui/modal-layer";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import type { ImportLine, LineResolution } from "@/features/invoice-imports/types";
import { buildResolution } from "@/features/resolve/build-resolution";
import { OfferPicker } from "@/features/resolve/offer-picker";
import { PickItem, PickList } from "@/features/resolve/pick-list";
import { RESOLVE_MODES, type ResolveMode } from "@/features/resolve/resolve-mode";
import { SearchRow } from "@/features/resolve/search-row";
import { useResolveForm } from "@/features/resolve/use-resolve-form";
import { formatMoney } from "@/lib/format";
import { useMountedRef } from "@/lib/use-mounted-ref";

export interface ResolveLineDialogProps {
  batchId: string;
  line: ImportLine;
  /** True while a resolve, commit or cancel of the batch is outstanding. */
  saving: boolean;
  /** Ends when the request has ended; never rejects. */
  onResolve: (lineId: string, resolution: LineResolution) => Promise<unknown>;
  onClose: () => void;
}

const panelClass = "flex flex-col gap-3";
const noteClass = "text-sm text-muted-foreground";

/** The modal in which the user decides how one invoice line is imported. */
export function ResolveLineDialog({
  batchId,
  line,
  saving,
  onResolve,
  onClose,
}: ResolveLineDialogProps) {
  const form = useResolveForm(batchId, line);
  const { mode } = form.choice;
  const titleId = useId();
  const productName = line.description?.trim() || "Invoice item";
  const mounted = useMountedRef();

  async function save() {
    const outcome = buildResolution(form.choice);
    if ("validationError" in outcome) {
      form.setError(outcome.validationError);
      return;
    }
    await onResolve(line.id, outcome.resolution);
    // A failed request shows on the review screen; the dialog closes either way. A dialog closed
    // meanwhile must not close the one opened after it.
    if (mounted.current) onClose();
  }

  const sellPriceInput = (
    <Input
      placeholder="Sell price"
      inputMode="decimal"
      value={form.choice.sellPriceText}
      onChange={(event) => form.setSellPriceText(event.target.value)}
    />
  );
  const offerPicker = (
    <OfferPicker
      offerSearch={form.offerSearch}
      setOfferSearch={form.setOfferSearch}
      searchingOffers={form.searchingOffers}
      searchOffers={() => void form.searchOffers()}
      offers={form.offers}
      selectedOfferId={form.choice.offerId}
      selectedOfferLabel={form.offerLabel}
      selectOffer={form.selectOffer}
    />
  );

  return (
    // Only "Close" and a save close the dialog: no backdrop click, no Escape.
    <ModalLayer
      labelledBy={titleId}
      className="flex max-h-[90vh] w-full max-w-4xl flex-col rounded-lg border bg-background shadow-lg"
    >
      <div className="border-b px-5 py-4">
        <h2 id={titleId} className="text-sm font-medium">
          Resolve invoice line {line.lineNumber}
        </h2>
        <p className="text-xs text-muted-foreground">
          {line.supplierItemCode ?? "No code"} - {line.description ?? "No description"}
        </p>
      </div>

      <Tabs
        value={mode}
        onValueChange={(value) => form.setMode(value as ResolveMode)}
        className="min-h-0 flex-1 overflow-y-auto px-5 py-4"
      >
        <TabsList className="flex h-auto flex-wrap justify-start">
          {RESOLVE_MODES.map(({ mode: value, label }) => (
            <TabsTrigger key={value} value={value}>
              {label}
            </TabsTrigger>
          ))}
        </TabsList>
        {form.error && (
          <div className="mt-4 rounded-md bg-destructive/10 p-3 text-sm text-destructive">
            {form.error}
          </div>
        )}

        <TabsContent value="product" className={panelClass}>
          <SearchRow
            placeholder="Search products"
            text={form.productSearch}
            setText={form.setProductSearch}
            searching={form.searchingProducts}
            search={() => void form.searchProducts()}
          />
          <PickList>
            {form.products.map((product) => (
              <PickItem
                key={product.id}
                selected={product.id === form.choice.productId}
                onPick={() => form.selectProduct(product)}
              >
                <span className="font-medium">{product.name}</span>
                <span className="ml-2 text-xs text-muted-foreground">
                  {formatMoney(product.displayPrice)}
                </span>
              </PickItem>
            ))}
          </PickList>
        </TabsContent>
        <TabsContent value="offer" className={panelClass}>
          {offerPicker}
        </TabsContent>
        <TabsContent value="create" className={panelClass}>
          {offerPicker}
          {sellPriceInput}
        </TabsContent>
        <TabsContent value="create-line" className={panelClass}>
          <Input placeholder="Product name" readOnly value={productName} />
          {sellPriceInput}
        </TabsContent>
        <TabsContent value="override" className={panelClass}>
          <p className={noteClass}>Confirm the pack and quantity before applying goods-in.</p>
        </TabsContent>
        <TabsContent value="skip" className={panelClass}>
          <p className={noteClass}>This line will not create products or adjust stock.</p>
        </TabsContent>

        {mode !== "skip" && (
          <div className="mt-4 grid gap-3 md:grid-cols-2">
            <Input
              placeholder="Units per pack"
              inputMode="decimal"
              value={form.choice.unitsPerPackText}
              onChange={(event) => form.setUnitsPerPackText(event.target.value)}
            />
            <Input
              placeholder="Quantity packs"
              inputMode="decimal"
              value={form.choice.quantityPacksText}
              onChange={(event) => form.setQuantityPacksText(event.target.value)}
            />
          </div>
        )}
      </Tabs>

      <div className="flex justify-end gap-2 border-t px-5 py-4">
        <Button type="button" variant="outline" disabled={saving} onClick={onClose}>
          Close
        </Button>
        <Button type="button" disabled={saving} onClick={() => void save()}>
          {saving && <LoaderCircle className="animate-spin" />}
          Save resolution
        </Button>
      </div>
    </ModalLayer>
  );
}
