# GTK shell, added next
