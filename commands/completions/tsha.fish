# fish completion for tsha
complete -c tsha -s a -l algorithm -x -a 'sha1 sha0' -d 'The variant'
complete -c tsha -s b -l binary -d 'Read in binary mode'
complete -c tsha -s c -l check -d 'Read checksums from the FILEs and check them'
complete -c tsha -l tag -d 'Create a BSD-style checksum'
complete -c tsha -s t -l text -d 'Read in text mode (default)'
complete -c tsha -s z -l zero -d 'End each output line with NUL, no name escaping'
complete -c tsha -s r -l recursive -d 'Hash the files under each directory'
complete -c tsha -s L -l follow -d 'With -r, follow symbolic links'
complete -c tsha -s j -l jobs -x -d 'Hash N files at once'
complete -c tsha -l no-detect-collisions -d 'Do not check SHA-1 input for collision attacks'
complete -c tsha -l ignore-missing -d "Don't fail or report status for missing files"
complete -c tsha -l quiet -d "Don't print OK for each verified file"
complete -c tsha -l status -d "Don't output anything, status code shows success"
complete -c tsha -l strict -d 'Exit non-zero for improperly formatted lines'
complete -c tsha -s w -l warn -d 'Warn about improperly formatted lines'
complete -c tsha -l help -d 'Display help and exit'
complete -c tsha -l version -d 'Output version information and exit'
