// React binding of the search-as-you-type runner.

import { useEffect, useMemo, useState } from "react";
import type { LessonMeta } from "../shell/commandTypes";
import { useServices } from "../shell/services";
import { SearchRunner, type SearchResult } from "./search";

export function useLessonSearch() {
  const services = useServices();
  const [text, setText] = useState("");
  const [result, setResult] = useState<SearchResult<LessonMeta> | null>(null);
  const runner = useMemo(
    () =>
      new SearchRunner<LessonMeta>(
        (query) => services.client.call("library_search", { query }),
        setResult,
        (failure) => void services.background(() => Promise.reject(failure)),
      ),
    [services],
  );
  useEffect(() => () => runner.dispose(), [runner]);
  return {
    text,
    result,
    searching: text.trim() !== "",
    input(value: string) {
      setText(value);
      runner.input(value);
    },
  };
}
