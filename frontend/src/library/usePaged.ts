// Long lesson lists render a page of rows and add the next page when their end scrolls into view,
// so a library of thousands of lessons opens as fast as one of a page.

import { useEffect, useRef, useState } from "react";
import { PAGE_SIZE } from "../shell/paging";

export function usePaged<T, E extends Element = HTMLDivElement>(items: readonly T[], resetKey: unknown) {
  const [limit, setLimit] = useState(PAGE_SIZE);
  const sentinel = useRef<E | null>(null);
  useEffect(() => setLimit(PAGE_SIZE), [resetKey]);
  useEffect(() => {
    const el = sentinel.current;
    if (!el || limit >= items.length) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setLimit((n) => n + PAGE_SIZE);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [limit, items.length]);
  return { shown: items.slice(0, limit), sentinel };
}
