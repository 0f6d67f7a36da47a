/** The version built into this script bundle; a staged bundle carries its own. */
export const bundleVersion = "1.15.0";
