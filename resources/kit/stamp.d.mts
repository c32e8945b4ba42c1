// The stamper's functions, as the page test uses them (stamp.mjs says what they do).
export declare const KIT_DIR: string;
export declare const KIT_FILES: readonly string[];
export declare function readKit(dir?: string): Record<string, string>;
export declare function stamp(page: string, kit: Record<string, string>): string;
export declare function sourcePages(resources?: string): string[];
