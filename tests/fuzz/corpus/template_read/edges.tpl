  [ A ] x
k = "  q  "
 = v
[]
z=
