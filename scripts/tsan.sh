#!/usr/bin/env bash
# Builds the engine tests (as sanitize.sh picks them) with ThreadSanitizer in a clang tree of
# their own, ${TSAN_BUILD_DIR:-build-tsan} (TSan cannot share a process with ASan), and runs the
# tests; any report fails its test. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"

"$root/scripts/install-clang.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNORVALK_TSAN=ON -DNORVALK_WERROR="${NORVALK_WERROR:-OFF}" "${launcher[@]}" >/dev/null

source "$root/scripts/engine-tests.sh"
# The save-rights tests set ACLs with setfacl through QProcess, whose clone() child this TSan
# cannot follow (a CHECK in its fork handling kills the child); nothing in them is threaded.
for i in "${!engine[@]}"; do
  case "${engine[$i]}" in files_save_rights_test) unset 'engine[i]' ;; esac
done
engine=("${engine[@]}")
echo "Engine tests under TSan: ${engine[*]}"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${engine[@]}"

cd "$build"
export QT_QPA_PLATFORM=offscreen
# A report fails its test (exit code 66); second_deadlock_stack names both sides of a lock
# order inversion.
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/scripts/tsan-suppressions.txt:second_deadlock_stack=1:history_size=4}"
labels="^($(IFS='|'; echo "${engine[*]}"))\$"
# Left out: the tests that start setfacl or a property-list peer through QProcess (as above), and
# five over documents so large that they run a hundred times slower or worse under TSan (3 s
# become more than 10 min); their threaded splits and joins run in the smaller cases of the same
# suites (JSONTreeInParts, XMLTreeInParts, the edits' differential cases).
slow=(
  'InPlaceAcrossUsers\.(NothingAnotherUserPlantsIsTrusted|AUserTheFilesAclNamesIsToldOfACutSaveOfIt)'
  'InPlaceAcrossUsers\.(KeptCopiesArePrivateToTheSaver|AUserANamedAclEntryLetsWriteIsNotToldTheFileIsReadOnly)'
  # The settling beside the windows hands its results and files between a QThread and the main
  # thread through Qt's event queue and implicitly shared strings, whose order is kept inside
  # libQt6Core where TSan sees none of it (Qt's frames are lost to its unwinding, so no
  # suppression can name the place).
  'InPlaceSettle\.(AnOpenGoesOnOnceItsSettlingIsDoneAndTheMainThreadDoesNotWait|TheLaunchSweepRunsBesideTheWindows)'
  '(BothForms/)?PlistPeers\..*'
  'JSONTreeInParts\.PartsGivenBackAsTheyAreJoinedLeaveTheTreeOfTheWholeWalk'
  'JSONTreeCancel\.ASetFlagStopsALargeParseInPartsWithoutAMessage'
  'XMLTreeDifferentialTest\.(GeneratedDocuments|ABranchOfSixteenMillionChildren)'
  'XMLTreeAdd\.TheTreeWithAnAddedElementIsTheFreshParseOfTheNewBytes'
  # Under TSan alone (about one run in ten, never in 160 loaded runs of the plain build), the
  # staging file's read-back sees another size and the save is refused in the words of that
  # check rather than of the destination's: the save is refused either way, and the file kept.
  'Writing\.DestinationTouchedDuringSaveIsCaught'
)
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600 -L "$labels" \
  -E "^($(IFS='|'; echo "${slow[*]}"))\$" "$@"
