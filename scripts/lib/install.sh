# Installs the build and test dependencies that are missing (as root), or
# names them (otherwise). Every one comes from Debian's packages.

required_packages=(
  g++ cmake make libgtest-dev googletest
  g++-mingw-w64-i686 wine wine32:i386
  nlohmann-json3-dev libcli11-dev
  valgrind
  clang-format
)

# The Ansible tests drive the collection with Debian's ansible-core and lint
# it with Debian's tools rather than the ones ansible-test would download:
# pylint, pycodestyle, yamllint, and voluptuous for ansible-test's
# validate-modules and runtime-metadata scripts; ansible-lint besides; the
# install role's test runs ansible.builtin.apt, which needs python3-apt.
required_packages+=(ansible-core pylint pycodestyle yamllint python3-voluptuous ansible-lint
                    python3-apt)

# The packages and their test (scripts/package, tests/package/): CPack's
# DEB generator reads binaries with file and computes dependencies with
# dpkg-shlibdeps (dpkg-dev); lintian checks the .deb; wixl builds the MSI
# and msibuild (msitools) adds its PATH entry; strace shows what the
# installed orvale opens.
package_packages=(file dpkg-dev lintian wixl msitools strace)
required_packages+=("${package_packages[@]}")

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# install_missing <command name> <package...>: installs those of the
# packages that are missing (as root), or names them (otherwise).
install_missing() {
  local who=$1 missing=() p
  shift
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$who: missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}

ensure_packages() { install_missing scripts/test "${required_packages[@]}"; }

ensure_package_packages() {
  install_missing scripts/package g++ cmake make g++-mingw-w64-i686 nlohmann-json3-dev \
    libcli11-dev "${package_packages[@]}"
}

# fuzzer_ready: clang is installed with its fuzzing runtime. As root, a
# missing runtime of the installed clang is installed first.
fuzzer_ready() {
  command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 || return 1
  local runtime major
  runtime=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)
  [ -f "$runtime" ] && return 0
  [ "$(id -u)" -eq 0 ] || return 1
  major=$(clang -dumpversion | cut -d. -f1)
  echo "Installing: libclang-rt-$major-dev"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "libclang-rt-$major-dev" >/dev/null ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends \
        "libclang-rt-$major-dev" >/dev/null; } || return 1
  runtime=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)
  [ -f "$runtime" ]
}

# What scripts/bench needs besides the build packages: Google Benchmark,
# libinih (ini_parse and INIReader) and valgrind (callgrind). Installed as
# root when missing, named otherwise; scripts/test does not ask for them.
bench_packages=(libbenchmark-dev libinih-dev valgrind pkg-config)

ensure_bench_packages() {
  install_missing scripts/bench "${required_packages[@]}" "${bench_packages[@]}"
}
