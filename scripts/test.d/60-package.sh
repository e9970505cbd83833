# Sourced by scripts/test.sh. Builds the Debian package (scripts/package.sh,
# a Release), checks what it holds with desktop-file-validate, appstreamcli
# and lintian, runs its maintainer scripts against a stand-in udevadm, then
# installs it on this machine with apt-get and removes it again.
bash scripts/package.sh
package_deb=$(ls build/package/varnok-firmware-updater_*.deb)
bash tests/packaging/contents_test.sh "$package_deb"
bash tests/packaging/maintainer_script_test.sh "$package_deb"
bash tests/packaging/install_test.sh "$package_deb"
