' FILES in a subdirectory of C:: an empty name and no name list the current directory, and
' "." and ".." show with an empty name and "<DIR> ".
CHDIR "TREE"
FILES ""
FILES
FILES "INNER\"
FILES "C:\TREE\INNER\*.*"
