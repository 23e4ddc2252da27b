#!/usr/bin/env bash
# Signs a release file when a key is given, and does nothing otherwise, so
# that a build without keys makes the same unsigned artifacts as before.
#   sign.sh pe FILE     an Authenticode signature, in place (osslsigncode)
#   sign.sh sums FILE   FILE.asc beside it: a detached, armoured GnuPG signature
# The keys come from the environment, never from a command line:
#   DM_SIGN_CERT               the code-signing certificate chain (PEM)
#   DM_SIGN_KEY                its private key (PEM)
#   DM_SIGN_KEY_PASSWORD_FILE  a file holding the key's password, if it has one
#   DM_SIGN_TIMESTAMP_URL      an RFC 3161 time-stamping server, if any
#   DM_GPG_KEY                 the GnuPG key that signs SHA256SUMS (its
#                              GNUPGHOME as usual)
# Without a time-stamp the signing time is SOURCE_DATE_EPOCH's, so that the
# same commit and key give the same bytes.
set -euo pipefail

sign_pe() {
    local file=$1
    [[ -n ${DM_SIGN_CERT:-} ]] || return 0
    [[ -n ${DM_SIGN_KEY:-} ]] || { echo "sign: DM_SIGN_CERT is set but DM_SIGN_KEY is not" >&2; return 1; }
    local options=(-certs "$DM_SIGN_CERT" -key "$DM_SIGN_KEY" -h sha256 -n dualmaster)
    [[ -n ${DM_SIGN_KEY_PASSWORD_FILE:-} ]] && options+=(-readpass "$DM_SIGN_KEY_PASSWORD_FILE")
    if [[ -n ${DM_SIGN_TIMESTAMP_URL:-} ]]; then
        options+=(-ts "$DM_SIGN_TIMESTAMP_URL")
    elif [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
        options+=(-time "$SOURCE_DATE_EPOCH")
    fi
    # osslsigncode writes a new file and will not overwrite one.
    local signed=$file.signing.$$
    rm -f "$signed"
    if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
        cat "$signed.log" >&2
        rm -f "$signed" "$signed.log"
        echo "sign: could not sign $file" >&2
        return 1
    fi
    rm -f "$signed.log"
    chmod --reference="$file" "$signed"
    mv "$signed" "$file"
}

sign_sums() {
    local file=$1
    [[ -n ${DM_GPG_KEY:-} ]] || return 0
    gpg --batch --yes --local-user "$DM_GPG_KEY" --armor --detach-sign --output "$file.asc" "$file"
}

case ${1:-} in
    pe) sign_pe "$2" ;;
    sums) sign_sums "$2" ;;
    *) echo "usage: sign.sh pe FILE | sums FILE" >&2; exit 2 ;;
esac
