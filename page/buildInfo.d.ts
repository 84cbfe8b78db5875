/** The project's version number, put in by the build. */
declare const __SNIPWELL_VERSION__: string;
