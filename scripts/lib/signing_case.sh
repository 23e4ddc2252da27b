#!/usr/bin/env bash
# The signing path of a release, with a throw-away key: CPack packs the
# Windows build again with a code-signing certificate in the environment, the
# checksums are signed with a throw-away GnuPG key, and every signature is
# verified, and found broken once a byte of its file is changed. Prints
# "PASS<TAB>name" or "FAIL<TAB>name<TAB>why" lines, as check_package.py does.
#   signing_case.sh WINDOWS_BUILD_DIR WORK_DIR
set -uo pipefail
build=$1
work=$2
sign=$(cd "$(dirname "$0")" && pwd)/sign.sh
rm -rf "$work"
mkdir -p "$work/keys" "$work/out" "$work/zip"
chmod 700 "$work/keys"

report() {  # report <name> <command...>
    local name=$1 output
    shift
    if output=$("$@" 2>&1); then
        printf 'PASS\t%s\n' "$name"
    else
        printf 'FAIL\t%s\t%s\n' "$name" "$(echo "$output" | tail -n 3 | tr '\n\t' '  ')"
    fi
}
fails() { ! "$@"; }

# A self-signed code-signing certificate, its own authority.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=dualmaster test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/keys/key.pem" -out "$work/keys/cert.pem" >/dev/null 2>&1
export GNUPGHOME=$work/keys/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-gen-key "dualmaster test <test@invalid>" ed25519 sign 1d \
    >/dev/null 2>&1
fingerprint=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '/^fpr/ {print $10; exit}')

(cd "$build" && DM_SIGN_CERT=$work/keys/cert.pem DM_SIGN_KEY=$work/keys/key.pem \
    cpack -G "ZIP;NSIS" -B "$work/cpack" >"$work/cpack.log" 2>&1)
report "signed packing: CPack with a code-signing key" grep -q "generated" "$work/cpack.log"
find "$work/cpack" -maxdepth 1 -type f -exec mv {} "$work/out/" \;
setup=$(find "$work/out" -name '*-setup.exe' | head -n 1)
zip=$(find "$work/out" -name '*.zip' | head -n 1)
(cd "$work/zip" && unzip -q "$zip")

verify() { osslsigncode verify -CAfile "$work/keys/cert.pem" -in "$1" >/dev/null; }
report "signed: the installer's Authenticode signature verifies" verify "$setup"
for exe in "$work"/zip/*/*.exe; do
    report "signed: $(basename "$exe") in the zip verifies" verify "$exe"
done
altered=$work/altered-setup.exe
cp "$setup" "$altered"
printf 'X' | dd of="$altered" bs=1 seek=4096 conv=notrunc status=none
report "signed: an installer changed by one byte fails to verify" fails verify "$altered"

(cd "$work/out" && sha256sum -- * >SHA256SUMS)
DM_GPG_KEY=$fingerprint "$sign" sums "$work/out/SHA256SUMS" 2>"$work/gpg.log"
report "signed: SHA256SUMS.asc verifies" gpg --batch --verify "$work/out/SHA256SUMS.asc" \
    "$work/out/SHA256SUMS"
echo "x  forged" >>"$work/out/SHA256SUMS"
report "signed: a changed SHA256SUMS fails to verify" fails gpg --batch --verify \
    "$work/out/SHA256SUMS.asc" "$work/out/SHA256SUMS"
rm -rf "$work/keys"
