#!/usr/bin/env bash
# Makes a release's update image: signs the application bundle's list of files with the
# maker's Ed25519 key (Contents/Signature/files.sha256 and its detached signature, which
# the installer checks on its copy of the bundle) and packs the signed bundle as an
# xz-compressed tar archive, the image veltrane-hdiutil attaches. The bundle given is not
# changed: it is signed in a copy.
#
#   scripts/make-update-image.sh --key <private key.pem> [--url <download URL>]
#       [--minimum-linux <version>] <Name.app> <image>
#
# Prints the image's SHA-256 and the public key (hex) a build trusts with
# VELTRANE_UPDATE_SIGNING_KEY. With --url it also writes <image>.json, the update manifest
# to publish (version from the bundle's Info.plist, the download URL, the digest and, with
# --minimum-linux, the lowest version of the system the release runs on).
# Needs bash, GNU coreutils, findutils and tar, xz, openssl and python3.
set -euo pipefail

die() { echo "make-update-image: $*" >&2; exit 1; }

key="" url="" minimum=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key="${2:-}"; shift 2 ;;
    --url) url="${2:-}"; shift 2 ;;
    --minimum-linux) minimum="${2:-}"; shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || die "usage: $0 --key <key.pem> [--url <URL>] [--minimum-linux <version>] <Name.app> <image>"
bundle="${1%/}" image="$2"
[ -n "$key" ] && [ -r "$key" ] || die "no readable signing key (--key)"
[ -d "$bundle" ] && [ ! -L "$bundle" ] || die "$bundle is not a folder"
[ "${bundle##*.}" = "app" ] || die "$bundle does not end in .app"
[ -f "$bundle/Contents/Info.plist" ] || die "$bundle has no Contents/Info.plist"

# The installer accepts folders and regular files only, named without line feeds.
odd="$(cd "$bundle" && find . \( -type l -o ! -type f ! -type d \) -print -quit)"
[ -z "$odd" ] || die "$bundle holds an entry that is neither a folder nor a regular file: $odd"
if (cd "$bundle" && find . -name $'*\n*' -print -quit | grep -q .); then
  die "$bundle holds a name with a line feed"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="$(basename "$bundle")"
cp -a "$bundle" "$work/$name"
signed="$work/$name"
rm -rf "$signed/Contents/Signature"
mkdir -p "$signed/Contents/Signature"

# One line per regular file outside Contents/Signature, sorted by path in byte order: the
# digest, two spaces and the path, as sha256sum prints it (--zero: no escaping of names).
(cd "$signed" && find . -path ./Contents/Signature -prune -o -type f -printf '%P\0' \
  | LC_ALL=C sort -z | xargs -0 -r sha256sum --zero -- | tr '\0' '\n') >"$work/files.sha256"
mv "$work/files.sha256" "$signed/Contents/Signature/files.sha256"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$signed/Contents/Signature/files.sha256" \
  -out "$signed/Contents/Signature/files.sha256.sig" || die "signing with $key failed (an Ed25519 key?)"
public="$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')"

# Written under a temporary name beside the image and renamed into place when complete.
partial="$(dirname "$image")/.$(basename "$image").partial"
tar --create --xz --format=posix --sort=name --owner=0 --group=0 --numeric-owner \
  --pax-option=delete=atime,delete=ctime --file "$partial" -C "$work" "$name" \
  || { rm -f "$partial"; die "packing the image failed"; }
mv -f "$partial" "$image"
digest="$(sha256sum "$image" | cut -d' ' -f1)"

if [ -n "$url" ]; then
  python3 - "$signed/Contents/Info.plist" "$url" "$digest" "$minimum" >"$image.json" <<'PY'
import json, plistlib, sys
info_path, url, digest, minimum = sys.argv[1:5]
with open(info_path, "rb") as info_file:
    info = plistlib.load(info_file)
manifest = {"version": info["CFBundleShortVersionString"], "downloadURL": url, "sha256": digest}
if "CFBundleVersion" in info:
    manifest["build"] = info["CFBundleVersion"]
if minimum:
    manifest["minimumLinuxVersion"] = minimum
print(json.dumps(manifest, indent=2, sort_keys=True))
PY
fi

echo "image: $image"
echo "sha256: $digest"
echo "public key: $public"
