fs0:
\seed-app.efi
\omrek.efi
