import { LoaderCircle, Search } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

export interface SearchRowProps {
  placeholder: string;
  text: string;
  setText: (text: string) => void;
  searching: boolean;
  search: () => void;
}

/** A search input with its "Search" button; only the button searches, Enter does nothing. */
export function SearchRow({ placeholder, text, setText, searching, search }: SearchRowProps) {
  return (
    <div className="flex gap-2">
      <Input
        placeholder={placeholder}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <Button type="button" variant="outline" disabled={searching} onClick={search}>
        {searching ? <LoaderCircle className="animate-spin" /> : <Search />}
        Search
      </Button>
    </div>
  );
}
