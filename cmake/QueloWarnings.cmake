# Warnings every target of ours is built with.
add_compile_options(-Wall -Wextra -Werror=format-security -Wformat=2)
