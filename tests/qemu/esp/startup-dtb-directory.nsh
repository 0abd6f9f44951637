fs0:
\omrek.efi dtb=\dt
