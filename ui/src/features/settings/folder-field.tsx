import { ExternalLink } from "lucide-react";
import { useId } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

interface FolderFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  onOpen: () => void;
}

/** A folder text with a button that shows the folder in the desktop's file manager. */
export function FolderField({ label, value, onChange, onOpen }: FolderFieldProps) {
  const inputId = useId();
  return (
    <div className="space-y-1">
      <label htmlFor={inputId} className="text-sm font-medium">
        {label}
      </label>
      <div className="flex gap-2">
        <Input id={inputId} value={value} onChange={(event) => onChange(event.target.value)} />
        <Button type="button" variant="outline" size="icon" title="Open folder" onClick={onOpen}>
          <ExternalLink />
        </Button>
      </div>
    </div>
  );
}
