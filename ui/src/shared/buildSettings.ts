// Values fixed when the front end is built (CMake cache variables, see the build settings in
// docs/packaging.md): the addresses of the remote documents and of the maker's pages, and the
// maker's contact address. Their defaults lie under the reserved .invalid domain.

declare const __MIRVANE_UPDATE_URL__: string;
declare const __MIRVANE_SUPPORT_URL__: string;
declare const __MIRVANE_PRIVACY_URL__: string;
declare const __MIRVANE_AFFILIATE_URL__: string;
declare const __MIRVANE_CONTACT_EMAIL__: string;

export const UPDATE_URL = __MIRVANE_UPDATE_URL__;
export const SUPPORT_URL = __MIRVANE_SUPPORT_URL__;
export const PRIVACY_URL = __MIRVANE_PRIVACY_URL__;
export const AFFILIATE_URL = __MIRVANE_AFFILIATE_URL__;
export const CONTACT_EMAIL = __MIRVANE_CONTACT_EMAIL__;
