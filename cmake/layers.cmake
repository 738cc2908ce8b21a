# The library's layers, lowest first: the one list the build follows.
#
# A layer sees its own include folders and those of the layers beneath it, and
# links only against them, so an upward include fails to compile and an upward
# call fails the layer check (tests: layers). A source file belongs to the
# layer naming the longest folder above it: kivo_data takes its folders out of
# storage, accounts and services. Adding an operation is adding its file.
#
#   kivo_layer(NAME [INCLUDE folder...] SOURCES folder... [LIBS library...])

kivo_layer(kivo_core
  INCLUDE core/include
  SOURCES core
  LIBS PkgConfig::ICU PkgConfig::NETTLE ${KIVO_LIB_DB} ${KIVO_LIB_CRYPT})

kivo_layer(kivo_platform
  INCLUDE platform/include
  SOURCES platform/common platform/${KIVO_PLATFORM}
  DEVICE_SOURCES platform/common platform/device)

kivo_layer(kivo_storage
  INCLUDE sdk/storage/include
  SOURCES sdk/storage
  LIBS PkgConfig::XML2)

kivo_layer(kivo_services
  INCLUDE sdk/services/include
  SOURCES sdk/services)

kivo_layer(kivo_accounts
  INCLUDE sdk/accounts/include
  SOURCES sdk/accounts)

# What stands on accounts and on one another. Its public headers stay in their
# subsystem's include folder; a lower layer calling them fails the layer check.
kivo_layer(kivo_data
  SOURCES sdk/storage/mountvol sdk/accounts/shareset sdk/accounts/eacopy
          sdk/services/copy sdk/services/backup sdk/services/servicelink sdk/services/notify)

kivo_layer(kivo_updater_lib
  INCLUDE updater/lib
  SOURCES updater/lib)
